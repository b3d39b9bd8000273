#pragma once

#include "ai/IssueExtractor.h"
#include "api/KaveloAPIClient.h"

#include <memory>

namespace kavelo {

// IssueExtractor through the backend's chat completion, answer decoded strictly as JSON (a Markdown
// fence around it is not JSON and fails).
class OpenAIIssueExtractionService final : public IssueExtractor
{
public:
    OpenAIIssueExtractionService(QString systemPrompt, QString model, std::shared_ptr<KaveloAPIClient> apiClient);

    QCoro::Task<ExtractedIssue> extractIssue(QImage screenshot, QString ocrText) override;

private:
    const QString m_systemPrompt;
    const QString m_model;
    const std::shared_ptr<KaveloAPIClient> m_apiClient;
};

} // namespace kavelo
