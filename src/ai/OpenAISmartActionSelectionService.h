#pragma once

#include "ai/SmartActionSelector.h"
#include "api/KaveloAPIClient.h"

#include <memory>

namespace kavelo {

// SmartActionSelector through the backend's chat completion: sends the capture, its text and a
// catalog of the offered actions, and keeps at most `maximumSuggestionsCount` of the model's items
// (the first ones, before any filtering), dropping ids that name no offered action.
class OpenAISmartActionSelectionService final : public SmartActionSelector
{
public:
    OpenAISmartActionSelectionService(QString systemPrompt, int maximumSuggestionsCount, int maximumContextLength,
                                      QString model, std::shared_ptr<KaveloAPIClient> apiClient);

    QCoro::Task<QList<SmartActionSuggestion>> selectActions(QImage screenshot, QString ocrText,
                                                            QList<SmartAction> offeredActions) override;

    // The user text of the request: the catalog lines, then the OCR text.
    static QString catalogText(const QList<SmartAction> &offeredActions, const QString &ocrText);

private:
    const QString m_systemPrompt;
    const int m_maximumSuggestionsCount;
    const int m_maximumContextLength;
    const QString m_model;
    const std::shared_ptr<KaveloAPIClient> m_apiClient;
};

} // namespace kavelo
