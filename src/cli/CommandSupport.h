#pragma once

#include "vision/TextRecognitionResult.h"

#include <QCoro/QCoroTask>
#include <QCommandLineParser>
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QTextStream>

#include <exception>
#include <optional>

namespace kavelo {

class TextRecognizer;

// Pieces shared by the AI commands (suggest, run, ask), so that each reads images, recognizes
// text and reports failures the same way.

// Exit statuses of every command.
enum CommandExitStatus { commandSucceeded = 0, commandFailed = 1, commandMisused = 2 };

// Takes the arguments of `kavelo <name> …` with `parser`, which holds the command's own options
// and gets -h/--help here. On --help it prints `help`, on a parse error the parser's complaint and
// the usage, on fewer than `fewest` or more than `most` positional arguments (no upper limit when
// `most` is negative) the usage; it then gives the status the command ends with. It gives nothing
// when the command goes on.
std::optional<int> takeCommandArguments(QCommandLineParser &parser, const QStringList &arguments, const QString &name,
                                        const QString &usage, const QString &help, qsizetype fewest, qsizetype most,
                                        QTextStream &out, QTextStream &err);

// The image at `path` as stored (no orientation applied); a null image and `problem` set when it
// cannot be read.
QImage readCommandImage(const QString &path, QString *problem);

// Recognizes the capture's text like the panel does; a failure is reported on `err` as the panel
// logs it and yields an empty result, so the command goes on without text.
QCoro::Task<TextRecognitionResult> recognizeForCommand(TextRecognizer &recognizer, QImage image, QTextStream &err);

// Writes the failure's user-facing message on `err`, exactly as the panel shows it.
void reportCommandFailure(const std::exception &error, QTextStream &err);

// Prints `text` and ends it with a line break unless it already ends with one.
void printText(const QString &text, QTextStream &out);

// Pretty JSON followed by a line break.
void printJson(const QJsonObject &object, QTextStream &out);

} // namespace kavelo
