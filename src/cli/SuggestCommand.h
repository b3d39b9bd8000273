#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QTextStream>

namespace kavelo {

class SmartActionSelector;
class TextRecognizer;

// `kavelo suggest IMAGE`: recognizes the text, asks selection for fitting smart actions among the
// ten real ones, and prints one "id<TAB>context" line per suggestion. `arguments` are the words
// after "suggest". Exit status 0 (also for no suggestion), 1 when the service failed (its message
// on `err`), 2 for bad arguments or an unreadable image.
QCoro::Task<int> runSuggestCommand(QStringList arguments, TextRecognizer &recognizer, SmartActionSelector &selector,
                                   QTextStream &out, QTextStream &err);
QCoro::Task<int> runSuggestCommand(QStringList arguments, TextRecognizer &recognizer, SmartActionSelector &selector);

} // namespace kavelo
