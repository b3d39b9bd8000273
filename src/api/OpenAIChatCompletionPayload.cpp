/*
 * Turns the chat request records into JSON, one level at a time. The payload asks each message for
 * its object, and each message asks each of its content parts. encoded() serializes the finished
 * tree.
 */
#include "api/OpenAIChatCompletionPayload.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kavelo {

QJsonObject OpenAIChatMessageContent::toJson() const
{
    // A text part becomes two keys; for "Hi" the result is {"type":"text","text":"Hi"}.
    if (const auto *text = std::get_if<QString>(&value))
        return {{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), *text}};
    // Any value that is not text is an image URL, so the URL is nested one object deeper.
    const auto &image = std::get<OpenAIChatMessageImageURL>(value);
    return {{QStringLiteral("type"), QStringLiteral("image_url")},
            {QStringLiteral("image_url"), QJsonObject{{QStringLiteral("url"), image.url}}}};
}

QJsonObject OpenAIChatMessage::toJson() const
{
    QJsonArray parts;
    for (const auto &part : content)
        parts.append(part.toJson());
    // Content is written as an array even when there is only one part, so a message with a single
    // text part gives "content":[{…}].
    return {{QStringLiteral("role"), role}, {QStringLiteral("content"), parts}};
}

QJsonObject OpenAIChatCompletionPayload::toJson() const
{
    QJsonArray messageArray;
    for (const auto &message : messages)
        messageArray.append(message.toJson());
    QJsonObject object{{QStringLiteral("model"), model}, {QStringLiteral("messages"), messageArray}};
    // With OpenAIResponseFormat::jsonObject() this adds "response_format":{"type":"json_object"}.
    // Without it the key does not appear.
    if (responseFormat)
        object.insert(QStringLiteral("response_format"), QJsonObject{{QStringLiteral("type"), responseFormat->type}});
    return object;
}

QByteArray OpenAIChatCompletionPayload::encoded() const
{
    // Compact output has no indentation or newlines, which keeps the request body small.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

} // namespace kavelo
