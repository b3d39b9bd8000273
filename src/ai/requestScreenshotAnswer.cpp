/*
 * Runs one coroutine that builds a chat-completion payload around the screenshot, sends it through
 * the shared client and returns the first choice's text.
 */
#include "ai/requestScreenshotAnswer.h"

#include "api/makeScreenshotPayload.h"

namespace kavelo {

// The shared_ptr parameter keeps the client alive across both suspensions.
QCoro::Task<std::optional<QString>> requestScreenshotAnswer(std::shared_ptr<KaveloAPIClient> client, QString model,
                                                            QString systemPrompt, QString userText,
                                                            QImage screenshot,
                                                            std::optional<OpenAIResponseFormat> responseFormat)
{
    // The screenshot is passed as a copy, so the local image still holds the pixels until it is
    // cleared below.
    QCoro::Task<OpenAIChatCompletionPayload> composing = makeScreenshotPayload(
        std::move(model), std::move(systemPrompt), std::move(userText), screenshot, std::move(responseFormat));
    OpenAIChatCompletionPayload payload = co_await composing;
    screenshot = QImage(); // the encoded copy travels in the payload
    QCoro::Task<OpenAIChatCompletionResponse> request = client->sendChatCompletion(std::move(payload));
    const OpenAIChatCompletionResponse response = co_await request;
    co_return response.firstContent();
}

} // namespace kavelo
