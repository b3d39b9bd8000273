/*
 * Routes each smart action to where its work is done. execute first asks taskPrompt for the
 * action; if it gives one, performModelTask sends the capture and OCR text to the model under a
 * system prompt from taskSystemPrompt and labels the answer as Markdown or clipboard text.
 * Otherwise the switch hands the capture to the QR decoder, to redact (detector, then blurrer) or
 * to one of the three extractors, and wraps what they return. Each coroutine copies the shared_ptr
 * it needs into a local before awaiting.
 */
#include "ai/SmartActionExecutionService.h"

#include "ai/SmartActionExecutionError.h"
#include "ai/SystemPrompts.h"
#include "ai/ocrTextOrPlaceholder.h"
#include "ai/requestScreenshotAnswer.h"

namespace kavelo {

SmartActionExecutionService::SmartActionExecutionService(
    QString clipboardResultOutputRules, QString markdownResultOutputRules, QString model,
    std::shared_ptr<QRCodeDecoder> qrCodeDecoder,
    std::shared_ptr<SensitiveRegionDetector> sensitiveRegionDetector, std::shared_ptr<ImageBlurrer> imageBlurrer,
    std::shared_ptr<ContactExtractor> contactExtractor, std::shared_ptr<CalendarEventExtractor> calendarEventExtractor,
    std::shared_ptr<IssueExtractor> issueExtractor, std::shared_ptr<KaveloAPIClient> apiClient)
    : m_clipboardResultOutputRules(std::move(clipboardResultOutputRules))
    , m_markdownResultOutputRules(std::move(markdownResultOutputRules))
    , m_model(std::move(model))
    , m_qrCodeDecoder(std::move(qrCodeDecoder))
    , m_sensitiveRegionDetector(std::move(sensitiveRegionDetector))
    , m_imageBlurrer(std::move(imageBlurrer))
    , m_contactExtractor(std::move(contactExtractor))
    , m_calendarEventExtractor(std::move(calendarEventExtractor))
    , m_issueExtractor(std::move(issueExtractor))
    , m_apiClient(std::move(apiClient))
{
}

QString SmartActionExecutionService::taskSystemPrompt(const TaskPrompt &taskPrompt) const
{
    // For a prompt "Explain this." with rendersMarkdown true, the frame (ending in "Task:" and a
    // newline) is followed by "Explain this.", a blank line and the Markdown rules; with false,
    // the clipboard rules are appended instead.
    return smartActionTaskFrame() + taskPrompt.prompt + QStringLiteral("\n\n")
        + (taskPrompt.rendersMarkdown ? m_markdownResultOutputRules : m_clipboardResultOutputRules);
}

// The model path is tried first, so an action that has a task prompt never reaches the switch,
// even if the switch also has a case for it.
QCoro::Task<SmartActionExecutionResult> SmartActionExecutionService::execute(SmartAction action, QImage screenshot,
                                                                             QString ocrText,
                                                                             QList<RecognizedTextLine> recognizedLines)
{
    // Awaited tasks are statements of their own: GCC 12 destroys non-trivial temporaries inside a
    // co_await expression twice.
    if (const std::optional<TaskPrompt> prompt = taskPrompt(action)) {
        QCoro::Task<SmartActionExecutionResult> task = performModelTask(*prompt, std::move(screenshot), std::move(ocrText));
        co_return co_await task;
    }

    switch (action) {
    case SmartAction::decodeQRCode:
        // Decoded on the device; shown, never copied by itself.
        co_return SmartActionExecutionResult::markdownResponse(m_qrCodeDecoder->decodePayload(screenshot));
    // The screenshot and lines are moved into redact, which both detects and covers; nothing else
    // in this branch reads them afterwards.
    case SmartAction::blurSensitiveInfo: {
        QCoro::Task<SmartActionExecutionResult> task = redact(std::move(screenshot), std::move(recognizedLines));
        co_return co_await task;
    }
    case SmartAction::saveContact: {
        // Holding the extractor in a local shared_ptr keeps it alive until the awaited task
        // finishes; after the await only the static wrapper runs.
        const std::shared_ptr<ContactExtractor> extractor = m_contactExtractor;
        QCoro::Task<ExtractedContact> task = extractor->extractContact(std::move(screenshot), std::move(ocrText));
        co_return SmartActionExecutionResult::fromContact(co_await task);
    }
    case SmartAction::createCalendarEvent: {
        const std::shared_ptr<CalendarEventExtractor> extractor = m_calendarEventExtractor;
        QCoro::Task<ExtractedCalendarEvent> task = extractor->extractEvent(std::move(screenshot), std::move(ocrText));
        co_return SmartActionExecutionResult::fromCalendarEvent(co_await task);
    }
    case SmartAction::createLinearIssue: {
        const std::shared_ptr<IssueExtractor> extractor = m_issueExtractor;
        QCoro::Task<ExtractedIssue> task = extractor->extractIssue(std::move(screenshot), std::move(ocrText));
        co_return SmartActionExecutionResult::fromLinearIssue(co_await task);
    }
    // The model-prompt actions returned above; the skeleton's placeholder never runs.
    case SmartAction::extractCode:
    case SmartAction::extractTable:
    case SmartAction::summarizeText:
    case SmartAction::translateText:
    case SmartAction::explainError:
    case SmartAction::placeholder:
        break;
    }
    // Every action that breaks out of the switch, and any value the switch does not list, ends
    // here as unsupportedAction rather than as an empty result.
    throw SmartActionExecutionError(SmartActionExecutionError::Case::unsupportedAction);
}

QCoro::Task<SmartActionExecutionResult> SmartActionExecutionService::performModelTask(TaskPrompt taskPrompt,
                                                                                      QImage screenshot,
                                                                                      QString ocrText)
{
    // Copied into a local for the same reason as the extractors: the client stays alive across the
    // await below.
    const std::shared_ptr<KaveloAPIClient> client = m_apiClient;
    // The user message is "OCR text:" and a newline, followed by whatever ocrTextOrPlaceholder
    // gives for the assembled text; the image travels with it.
    QCoro::Task<std::optional<QString>> asking = requestScreenshotAnswer(
        client, m_model, taskSystemPrompt(taskPrompt), QStringLiteral("OCR text:\n") + ocrTextOrPlaceholder(ocrText),
        std::move(screenshot));
    const std::optional<QString> answer = co_await asking;
    // A missing answer and an empty string are both treated as empty; an answer of only spaces is
    // not empty and passes through.
    if (!answer || answer->isEmpty())
        throw SmartActionExecutionError(SmartActionExecutionError::Case::emptyResponse);
    // Used exactly as received: white space and fences are the model's output, not ours to edit.
    if (taskPrompt.rendersMarkdown)
        co_return SmartActionExecutionResult::markdownResponse(*answer);
    co_return SmartActionExecutionResult::copiedToClipboard(*answer);
}

QCoro::Task<SmartActionExecutionResult> SmartActionExecutionService::redact(QImage screenshot,
                                                                            QList<RecognizedTextLine> recognizedLines)
{
    const std::shared_ptr<SensitiveRegionDetector> detector = m_sensitiveRegionDetector;
    const std::shared_ptr<ImageBlurrer> blurrer = m_imageBlurrer;
    // The screenshot is passed without moving because coverRegions needs it afterwards; QImage is
    // implicitly shared, so this does not duplicate the pixels.
    QCoro::Task<QList<RecognizedTextLine>> detection = detector->detectSensitiveLines(screenshot, std::move(recognizedLines));
    const QList<RecognizedTextLine> sensitive = co_await detection;
    // There is one box per chosen line, in the detector's order, so a repeated line gives a
    // repeated box; no lines gives an empty list for coverRegions.
    QList<QRectF> boxes;
    boxes.reserve(sensitive.size());
    for (const RecognizedTextLine &line : sensitive)
        boxes.append(line.boundingBox);
    co_return SmartActionExecutionResult::fromImage(blurrer->coverRegions(screenshot, boxes));
}

} // namespace kavelo
