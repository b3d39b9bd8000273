#pragma once

#include <QStringList>
#include <QTextStream>

namespace kavelo {

class TextRecognizer;

// `kavelo ocr IMAGE [--json] [--scale N]`: prints the capture's text in reading order, or with
// --json one object per recognized line. --scale gives the capture's device pixel ratio; without
// it the text size is estimated from the image. `arguments` are the words after "ocr".
// Exit status: 0 text found, 1 no text (message on `err`), 2 unreadable or unusable image, bad
// arguments or no engine. Needs a QCoreApplication (it waits for the recognizer's task in a local
// event loop) but no display or session bus.
int runOcrCommand(const QStringList &arguments, TextRecognizer &recognizer, QTextStream &out, QTextStream &err);
int runOcrCommand(const QStringList &arguments, TextRecognizer &recognizer);

} // namespace kavelo
