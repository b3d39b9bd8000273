#pragma once

#include "ai/SensitiveRegionDetector.h"
#include "api/KaveloAPIClient.h"

#include <memory>

namespace kavelo {

// SensitiveRegionDetector through the backend's chat completion: the model sees the numbered lines
// and answers with the indices to hide; indices outside the list are dropped silently.
class OpenAISensitiveRegionDetectionService final : public SensitiveRegionDetector
{
public:
    OpenAISensitiveRegionDetectionService(QString systemPrompt, QString model,
                                          std::shared_ptr<KaveloAPIClient> apiClient);

    QCoro::Task<QList<RecognizedTextLine>> detectSensitiveLines(QImage screenshot,
                                                               QList<RecognizedTextLine> lines) override;

    // "Text lines:" then one "<index>: <text>" line per recognized line.
    static QString userText(const QList<RecognizedTextLine> &lines);

private:
    const QString m_systemPrompt;
    const QString m_model;
    const std::shared_ptr<KaveloAPIClient> m_apiClient;
};

} // namespace kavelo
