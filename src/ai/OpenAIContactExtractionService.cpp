#include "ai/OpenAIContactExtractionService.h"

#include "ai/ContactExtractionError.h"
#include "ai/ocrTextOrPlaceholder.h"
#include "api/makeScreenshotPayload.h"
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
    const std::shared_ptr<KaveloAPIClient> client = m_apiClient;
    QCoro::Task<OpenAIChatCompletionPayload> composing = makeScreenshotPayload(
        m_model, m_systemPrompt, QStringLiteral("OCR text:\n") + ocrTextOrPlaceholder(ocrText), screenshot,
        OpenAIResponseFormat::jsonObject());
    OpenAIChatCompletionPayload payload = co_await composing;
    screenshot = QImage();
    QCoro::Task<OpenAIChatCompletionResponse> request = client->sendChatCompletion(std::move(payload));
    const OpenAIChatCompletionResponse response = co_await request;
    const std::optional<QString> answer = response.firstContent();
    if (!answer)
        throw ContactExtractionError(ContactExtractionError::Case::invalidResponse);
    co_return ExtractedContact::fromJson(parseJsonObject(answer->toUtf8()));
}

} // namespace kavelo
