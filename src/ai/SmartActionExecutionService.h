#pragma once

#include "ai/CalendarEventExtractor.h"
#include "ai/ContactExtractor.h"
#include "ai/ImageBlurrer.h"
#include "ai/IssueExtractor.h"
#include "ai/SensitiveRegionDetector.h"
#include "ai/SmartActionExecutor.h"
#include "api/KaveloAPIClient.h"
#include "vision/QRCodeDecoder.h"

#include <memory>

namespace kavelo {

// SmartActionExecutor: the five prompt-driven actions go to the model (answers of the copying
// actions come back as copiedToClipboard results, which the caller puts on the clipboard), the
// others are delegated to the code decoder, the redaction pair and the three extractors. Touches
// no clipboard and holds no per-call state. Main thread.
class SmartActionExecutionService final : public SmartActionExecutor
{
public:
    SmartActionExecutionService(QString clipboardResultOutputRules, QString markdownResultOutputRules, QString model,
                                std::shared_ptr<QRCodeDecoder> qrCodeDecoder,
                                std::shared_ptr<SensitiveRegionDetector> sensitiveRegionDetector,
                                std::shared_ptr<ImageBlurrer> imageBlurrer,
                                std::shared_ptr<ContactExtractor> contactExtractor,
                                std::shared_ptr<CalendarEventExtractor> calendarEventExtractor,
                                std::shared_ptr<IssueExtractor> issueExtractor,
                                std::shared_ptr<KaveloAPIClient> apiClient);

    QCoro::Task<SmartActionExecutionResult> execute(SmartAction action, QImage screenshot, QString ocrText,
                                                    QList<RecognizedTextLine> recognizedLines) override;

    // The system prompt of a model task: the task frame, the action's prompt, a blank line, the rules.
    QString taskSystemPrompt(const TaskPrompt &taskPrompt) const;

private:
    QCoro::Task<SmartActionExecutionResult> performModelTask(TaskPrompt taskPrompt, QImage screenshot,
                                                             QString ocrText);
    QCoro::Task<SmartActionExecutionResult> redact(QImage screenshot, QList<RecognizedTextLine> recognizedLines);

    const QString m_clipboardResultOutputRules;
    const QString m_markdownResultOutputRules;
    const QString m_model;
    const std::shared_ptr<QRCodeDecoder> m_qrCodeDecoder;
    const std::shared_ptr<SensitiveRegionDetector> m_sensitiveRegionDetector;
    const std::shared_ptr<ImageBlurrer> m_imageBlurrer;
    const std::shared_ptr<ContactExtractor> m_contactExtractor;
    const std::shared_ptr<CalendarEventExtractor> m_calendarEventExtractor;
    const std::shared_ptr<IssueExtractor> m_issueExtractor;
    const std::shared_ptr<KaveloAPIClient> m_apiClient;
};

} // namespace kavelo
