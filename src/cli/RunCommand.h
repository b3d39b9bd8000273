#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace kavelo {

class SmartActionExecutor;
class TextRecognizer;

// `kavelo run ACTION-ID IMAGE [--output FILE]`: recognizes the text and runs one smart action with
// the executor the panel uses. Text results are printed; contact, event and issue records are
// printed as JSON; blur-sensitive-info writes the covered image as PNG to FILE (required there).
// When the action copied its text, `keepClipboardText` is called with it so that the copy
// outlives the command (handOffClipboardText in production).
// Exit status 0 success, 1 the service failed (its message on `err`, as the panel shows it),
// 2 bad arguments, an unreadable image or an unwritable output file.
using ClipboardKeeper = std::function<void(const QString &text)>;

QCoro::Task<int> runRunCommand(QStringList arguments, TextRecognizer &recognizer, SmartActionExecutor &executor,
                               QTextStream &out, QTextStream &err, ClipboardKeeper keepClipboardText);
// With stdout/stderr and the clipboard handed to the running Kavelo or a `kavelo serve-clipboard`
// child started from this executable.
QCoro::Task<int> runRunCommand(QStringList arguments, TextRecognizer &recognizer, SmartActionExecutor &executor);

} // namespace kavelo
