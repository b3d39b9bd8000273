/*
 * Asks the backend's chat completion which recognized text lines on a capture are sensitive.
 * userText numbers the lines, and detectSensitiveLines sends them with the image and asks for a
 * JSON object. decodeIndices reads the indices back. Each in-range index selects the line at that
 * position, so the result follows the model's order and keeps repeats.
 */
#include "ai/OpenAISensitiveRegionDetectionService.h"

#include "ai/SensitiveRegionDetectionError.h"
#include "ai/requestScreenshotAnswer.h"
#include "core/DecodingError.h"
#include "core/JsonDecoding.h"

namespace kavelo {

namespace {

// {"sensitiveLineIndices": [integers]}; the key is required and every element must be an integer.
QList<qint64> decodeIndices(const QByteArray &body)
{
    const QString key = QStringLiteral("sensitiveLineIndices");
    const QJsonArray values = requireArray(parseJsonObject(body), key);
    QList<qint64> indices;
    indices.reserve(values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Read through the shared strict integer rule (5 and 5.0 count, 5.5 does not).
        const QJsonObject element{{QStringLiteral("%1[%2]").arg(key).arg(i), values.at(i)}};
        // The element is stored under a key that names its position, for example
        // sensitiveLineIndices[2] for the third, and is read back by that same key.
        indices.append(requireInt(element, QStringLiteral("%1[%2]").arg(key).arg(i)));
    }
    return indices;
}

} // namespace

OpenAISensitiveRegionDetectionService::OpenAISensitiveRegionDetectionService(QString systemPrompt, QString model,
                                                                             std::shared_ptr<KaveloAPIClient> apiClient)
    : m_systemPrompt(std::move(systemPrompt))
    , m_model(std::move(model))
    , m_apiClient(std::move(apiClient))
{
}

QString OpenAISensitiveRegionDetectionService::userText(const QList<RecognizedTextLine> &lines)
{
    QStringList numbered;
    numbered.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        numbered.append(QString::number(i) + QStringLiteral(": ") + lines.at(i).text);
    return QStringLiteral("Text lines:\n") + numbered.join(QLatin1Char('\n'));
}

QCoro::Task<QList<RecognizedTextLine>> OpenAISensitiveRegionDetectionService::detectSensitiveLines(
    QImage screenshot, QList<RecognizedTextLine> lines)
{
    // With no lines there is nothing to hide, so no backend request is made.
    if (lines.isEmpty())
        co_return QList<RecognizedTextLine>();

    const std::shared_ptr<KaveloAPIClient> client = m_apiClient;
    QCoro::Task<std::optional<QString>> asking = requestScreenshotAnswer(
        client, m_model, m_systemPrompt, userText(lines), std::move(screenshot), OpenAIResponseFormat::jsonObject());
    const std::optional<QString> answer = co_await asking;
    // A missing answer is invalidResponse; a body without the key or with a non-integer element
    // fails inside decodeIndices instead.
    if (!answer)
        throw SensitiveRegionDetectionError(SensitiveRegionDetectionError::Case::invalidResponse);

    QList<RecognizedTextLine> chosen;
    for (const qint64 index : decodeIndices(answer->toUtf8())) {
        // The model may name lines that do not exist; those are simply not covered.
        if (index >= 0 && index < lines.size())
            chosen.append(lines.at(index));
    }
    co_return chosen;
}

} // namespace kavelo
