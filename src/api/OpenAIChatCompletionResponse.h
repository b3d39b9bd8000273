#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kavelo {

// The answer of a chat completion, decoded strictly: "choices", each choice's "message" and its
// "content" are required (a null content fails the whole answer); other keys are ignored.
struct OpenAIChatCompletionMessage
{
    QString content;
};

struct OpenAIChatCompletionChoice
{
    OpenAIChatCompletionMessage message;
};

struct OpenAIChatCompletionResponse
{
    QList<OpenAIChatCompletionChoice> choices;

    static OpenAIChatCompletionResponse decode(const QByteArray &body);
    // The text of the first choice; none when "choices" is empty (each service decides what that means).
    std::optional<QString> firstContent() const;
};

} // namespace kavelo
