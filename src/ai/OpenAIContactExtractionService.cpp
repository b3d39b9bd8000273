/*
 * Sends the capture and its OCR text to the backend's chat completion, asks for a JSON object and
 * decodes the answer into ExtractedContact. A missing answer fails with invalidResponse; a body
 * that is not a JSON object fails in parseJsonObject.
 */
#include "ai/OpenAIContactExtractionService.h"

#include "ai/ContactExtractionError.h"
#include "ai/ocrTextOrPlaceholder.h"
#include "ai/requestScreenshotAnswer.h"
#include "core/JsonDecoding.h"

namespace kavelo {

OpenAIContactExtractionService::OpenAIContactExtractionService(QString systemPrompt, QString model,
                                                               std::shared_ptr<KaveloAPIClient> apiClient)
    : m_systemPrompt(std::move(systemPrompt))
    , m_model(std::move(model))
    , m_apiClient(std::move(apiClient))
{
}

QCoro::Task<ExtractedContact> OpenAIContactExtractionService::extractContact(QImage screenshot, QString ocrText)
{
    // The shared client is copied into the coroutine frame, which holds it while the request is
    // pending.
    const std::shared_ptr<KaveloAPIClient> client = m_apiClient;
    QCoro::Task<std::optional<QString>> asking = requestScreenshotAnswer(
        client, m_model, m_systemPrompt, QStringLiteral("OCR text:\n") + ocrTextOrPlaceholder(ocrText),
        std::move(screenshot), OpenAIResponseFormat::jsonObject());
    const std::optional<QString> answer = co_await asking;
    if (!answer)
        throw ContactExtractionError(ContactExtractionError::Case::invalidResponse);
    co_return ExtractedContact::fromJson(parseJsonObject(answer->toUtf8()));
}

} // namespace kavelo
