#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace kavelo {

// The request records of a chat completion, encoded only. Together they form one JSON document:
// {"model", "messages": [{"role", "content": [parts…]}], "response_format"?}.

struct OpenAIChatMessageImageURL
{
    QString url;
    bool operator==(const OpenAIChatMessageImageURL &) const = default;
};

// One typed part of a message: {"type":"text","text"} or {"type":"image_url","image_url":{"url"}}.
struct OpenAIChatMessageContent
{
    std::variant<QString, OpenAIChatMessageImageURL> value;

    static OpenAIChatMessageContent text(QString text) { return {std::move(text)}; }
    static OpenAIChatMessageContent imageURL(QString url) { return {OpenAIChatMessageImageURL{std::move(url)}}; }
    QJsonObject toJson() const;
    bool operator==(const OpenAIChatMessageContent &) const = default;
};

struct OpenAIChatMessage
{
    QString role; // "system" or "user"
    QList<OpenAIChatMessageContent> content; // always an array, also for a single part
    QJsonObject toJson() const;
    bool operator==(const OpenAIChatMessage &) const = default;
};

struct OpenAIResponseFormat
{
    QString type; // "json_object"
    static OpenAIResponseFormat jsonObject() { return {QStringLiteral("json_object")}; }
    bool operator==(const OpenAIResponseFormat &) const = default;
};

struct OpenAIChatCompletionPayload
{
    QString model;
    QList<OpenAIChatMessage> messages;
    std::optional<OpenAIResponseFormat> responseFormat; // key omitted when absent

    QJsonObject toJson() const;
    // Compact JSON, the body of an /assist request.
    QByteArray encoded() const;
    bool operator==(const OpenAIChatCompletionPayload &) const = default;
};

} // namespace kavelo
