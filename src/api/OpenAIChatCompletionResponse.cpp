/*
 * Reads a chat completion answer into its records, keeping only each choice's message text, in the
 * order the choices arrive.
 */
#include "api/OpenAIChatCompletionResponse.h"

#include "core/JsonDecoding.h"

namespace kavelo {

OpenAIChatCompletionResponse OpenAIChatCompletionResponse::decode(const QByteArray &body)
{
    const QJsonObject root = parseJsonObject(body);
    const QJsonArray choices = requireArray(root, QStringLiteral("choices"));
    OpenAIChatCompletionResponse response;
    // An empty "choices" array still decodes, giving zero choices; that case is left to
    // firstContent().
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const QJsonObject choice = requireObjectElement(choices, i, QStringLiteral("choices"));
        const QJsonObject message = requireObject(choice, QStringLiteral("message"));
        // Content must be a string, so if any one choice lacks it, the whole decode fails.
        response.choices.append(OpenAIChatCompletionChoice{OpenAIChatCompletionMessage{requireString(message, QStringLiteral("content"))}});
    }
    return response;
}

std::optional<QString> OpenAIChatCompletionResponse::firstContent() const
{
    // Returns no value instead of failing, so each caller decides what an answer without choices
    // means.
    if (choices.isEmpty())
        return std::nullopt;
    return choices.first().message.content;
}

} // namespace kavelo
