#pragma once

#include "ai/ScreenshotAssistant.h"
#include "api/KaveloAPIClient.h"

#include <memory>

namespace kavelo {

// ScreenshotAssistant through the backend's chat completion. Each question is an independent
// request; nothing is kept between questions.
class OpenAIScreenshotAssistanceService final : public ScreenshotAssistant
{
public:
    OpenAIScreenshotAssistanceService(QString systemPrompt, QString model, std::shared_ptr<KaveloAPIClient> apiClient);

    QCoro::Task<QString> answerQuestion(QString question, QImage screenshot, QString ocrText) override;

private:
    const QString m_systemPrompt;
    const QString m_model;
    const std::shared_ptr<KaveloAPIClient> m_apiClient;
};

} // namespace kavelo
