/*
 * Answers a free question about a capture through the backend's chat completion. The question and
 * OCR text go as one user message with the screenshot, no JSON format is requested, and the reply
 * is returned verbatim.
 */
#include "ai/OpenAIScreenshotAssistanceService.h"

#include "ai/ScreenshotAssistanceError.h"
#include "ai/ocrTextOrPlaceholder.h"
#include "ai/requestScreenshotAnswer.h"

namespace kavelo {

OpenAIScreenshotAssistanceService::OpenAIScreenshotAssistanceService(QString systemPrompt, QString model,
                                                                     std::shared_ptr<KaveloAPIClient> apiClient)
    : m_systemPrompt(std::move(systemPrompt))
    , m_model(std::move(model))
    , m_apiClient(std::move(apiClient))
{
}

QCoro::Task<QString> OpenAIScreenshotAssistanceService::answerQuestion(QString question, QImage screenshot,
                                                                       QString ocrText)
{
    const std::shared_ptr<KaveloAPIClient> client = m_apiClient;
    // For the question "What is this?" the text is "User question:\nWhat is this?\n\nOCR text:\n"
    // followed by ocrTextOrPlaceholder's result.
    const QString userText = QStringLiteral("User question:\n") + question + QStringLiteral("\n\nOCR text:\n")
        + ocrTextOrPlaceholder(ocrText);
    QCoro::Task<std::optional<QString>> asking = requestScreenshotAnswer(
        client, m_model, m_systemPrompt, userText, std::move(screenshot));
    const std::optional<QString> answer = co_await asking;
    // A missing reply and an empty one both fail with emptyResponse; whitespace-only text is
    // returned as it is.
    if (!answer || answer->isEmpty())
        throw ScreenshotAssistanceError(ScreenshotAssistanceError::Case::emptyResponse);
    co_return *answer;
}

} // namespace kavelo
