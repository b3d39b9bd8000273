#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace kavelo {

class ClipboardCopier;
class SmartActionExecutor;
class TextRecognizer;

// `kavelo run ACTION-ID IMAGE [--output FILE]`: recognizes the text and runs one smart action with
// the executor the panel uses. Text results are printed; contact, event and issue records are
// printed as JSON; blur-sensitive-info writes the covered image as PNG to FILE (required there).
// An answer meant for the clipboard is copied with `clipboard`, and `keepClipboardText` is called
// with it so that the copy outlives the command (handOffClipboardText in the application).
// Exit status 0 success, 1 the service failed (its message on `err`, as the panel shows it),
// 2 bad arguments, an unreadable image or an unwritable output file.
using ClipboardKeeper = std::function<void(const QString &text)>;

QCoro::Task<int> runRunCommand(QStringList arguments, TextRecognizer &recognizer, SmartActionExecutor &executor,
                               ClipboardCopier &clipboard, QTextStream &out, QTextStream &err,
                               ClipboardKeeper keepClipboardText);

} // namespace kavelo
