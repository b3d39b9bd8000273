#pragma once

#include "ai/ContactExtractor.h"
#include "api/KaveloAPIClient.h"

#include <memory>

namespace kavelo {

// ContactExtractor through the backend's chat completion, answer decoded strictly as JSON (a Markdown
// fence around it is not JSON and fails).
class OpenAIContactExtractionService final : public ContactExtractor
{
public:
    OpenAIContactExtractionService(QString systemPrompt, QString model, std::shared_ptr<KaveloAPIClient> apiClient);

    QCoro::Task<ExtractedContact> extractContact(QImage screenshot, QString ocrText) override;

private:
    const QString m_systemPrompt;
    const QString m_model;
    const std::shared_ptr<KaveloAPIClient> m_apiClient;
};

} // namespace kavelo
