#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

namespace kavelo {

// Answers one free question about a capture with Markdown text. One-shot: no history. Main thread;
// fails with ScreenshotAssistanceError, OpenAIChatCompletionError or the backend client's errors.
class ScreenshotAssistant
{
public:
    virtual ~ScreenshotAssistant() = default;

    // The question is sent exactly as given (not trimmed).
    virtual QCoro::Task<QString> answerQuestion(QString question, QImage screenshot, QString ocrText) = 0;
};

} // namespace kavelo
