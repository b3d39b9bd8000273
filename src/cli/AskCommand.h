#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QTextStream>

namespace kavelo {

class ScreenshotAssistant;
class TextRecognizer;

// `kavelo ask IMAGE QUESTION…`: recognizes the text and prints the Markdown answer to the question
// (several words are joined with single spaces; the question is otherwise sent exactly as given,
// a question of blanks included). Exit status 0, 1 when the service failed (its message on
// `err`), 2 for bad arguments, an empty question or an unreadable image.
QCoro::Task<int> runAskCommand(QStringList arguments, TextRecognizer &recognizer, ScreenshotAssistant &assistant,
                               QTextStream &out, QTextStream &err);
QCoro::Task<int> runAskCommand(QStringList arguments, TextRecognizer &recognizer, ScreenshotAssistant &assistant);

} // namespace kavelo
