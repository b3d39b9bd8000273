#pragma once

#include <QString>

namespace kavelo {

// What the executor sends the model for a prompt-driven smart action. rendersMarkdown false: the
// answer is copied to the clipboard; true: the answer is displayed as Markdown.
struct TaskPrompt
{
    QString prompt;
    bool rendersMarkdown = false;

    bool operator==(const TaskPrompt &) const = default;
};

} // namespace kavelo
