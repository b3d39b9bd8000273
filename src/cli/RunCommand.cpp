/*
 * Implements the run command. It validates the action id and the --output rule, reads the image
 * and recognizes its text. It then hands the image, the assembled text and the lines to the smart
 * action executor and presents the result by its kind. Misuse, unreadable images and unwritable
 * output files return commandMisused; executor failures return commandFailed through the shared
 * failure report. Helpers turn extracted events and issues into JSON and list the offered action
 * ids.
 */
#include "cli/RunCommand.h"

#include "ai/SmartActionExecutor.h"
#include "cli/CommandSupport.h"
#include "integrations/ClipboardCopier.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QImageWriter>
#include <QJsonArray>

namespace kavelo {

namespace {

QString isoDate(const QDateTime &date)
{
    // Always with its offset, so a reader never has to guess the zone.
    return date.toOffsetFromUtc(date.offsetFromUtc()).toString(Qt::ISODate);
}

QJsonObject eventJson(const ExtractedCalendarEvent &event)
{
    return QJsonObject{{QStringLiteral("title"), event.title},
                       {QStringLiteral("startDate"), isoDate(event.startDate)},
                       {QStringLiteral("endDate"), isoDate(event.endDate)},
                       {QStringLiteral("location"), event.location},
                       {QStringLiteral("notes"), event.notes}};
}

QJsonObject issueJson(const ExtractedIssue &issue)
{
    return QJsonObject{{QStringLiteral("title"), issue.title}, {QStringLiteral("description"), issue.description}};
}

// Joins the ids of offeredSmartActions, in their order, with ", " for the usage text and the
// unknown-action message.
QString actionList()
{
    QStringList ids;
    for (const SmartAction action : offeredSmartActions())
        ids.append(id(action));
    return ids.join(QStringLiteral(", "));
}

} // namespace

QCoro::Task<int> runRunCommand(QStringList arguments, TextRecognizer &recognizer, SmartActionExecutor &executor,
                               ClipboardCopier &clipboard, QTextStream &out, QTextStream &err,
                               ClipboardKeeper keepClipboardText)
{
    // The usage is built before parsing, so --help already names every offered action.
    const QString usage = QStringLiteral("usage: kavelo run ACTION-ID IMAGE [--output FILE]\n\n"
                                         "Runs one smart action on the image. Actions: %1.\n"
                                         "blur-sensitive-info writes the covered image to FILE (PNG).")
                              .arg(actionList());
    QCommandLineParser parser;
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Where blur-sensitive-info writes the covered image (PNG)."),
                                    QStringLiteral("FILE"));
    parser.addOption(output);
    parser.addPositionalArgument(QStringLiteral("ACTION-ID"), QStringLiteral("The smart action to run."));
    parser.addPositionalArgument(QStringLiteral("IMAGE"), QStringLiteral("The capture to run it on."));
    // Exactly two positional words are required: the action id, then the image path.
    if (const std::optional<int> status =
            takeCommandArguments(parser, arguments, QStringLiteral("run"), usage, usage, 2, 2, out, err)) {
        co_return *status;
    }
    const QString actionId = parser.positionalArguments().at(0);
    const std::optional<SmartAction> action = smartActionFromId(actionId);
    if (!action) {
        err << "kavelo run: unknown smart action \"" << actionId << "\"; one of: " << actionList() << Qt::endl;
        co_return commandMisused;
    }
    // blur-sensitive-info is the only action that writes an image, and it needs a non-empty
    // --output, so --output= with no value counts as missing. Every other action is refused if
    // --output was given at all, even empty.
    const bool writesImage = *action == SmartAction::blurSensitiveInfo;
    const QString outputPath = parser.value(output);
    if (writesImage && outputPath.isEmpty()) {
        err << "kavelo run: blur-sensitive-info needs --output FILE for the covered image" << Qt::endl;
        co_return commandMisused;
    }
    if (!writesImage && parser.isSet(output)) {
        err << "kavelo run: --output applies only to blur-sensitive-info" << Qt::endl;
        co_return commandMisused;
    }

    const QString path = parser.positionalArguments().at(1);
    QString problem;
    QImage image = readCommandImage(path, &problem);
    if (image.isNull()) {
        err << "kavelo run: cannot read image " << path << ": " << problem << Qt::endl;
        co_return commandMisused;
    }

    // The image is moved into the executor below, so it must not be used after the execute call.
    QCoro::Task<TextRecognitionResult> recognizing = recognizeForCommand(recognizer, image, err);
    const TextRecognitionResult recognition = co_await recognizing;
    std::optional<SmartActionExecutionResult> result;
    try {
        QCoro::Task<SmartActionExecutionResult> execution =
            executor.execute(*action, std::move(image), recognition.assembledText(0.7), recognition.recognizedTextLines);
        result = co_await execution;
    } catch (const std::exception &error) {
        reportCommandFailure(error, err);
        co_return commandFailed;
    }

    // result is always set here: the catch returns, so only a successful await gets past the try.
    switch (result->kind()) {
    case SmartActionExecutionResult::Kind::copiedToClipboard: {
        // When content is missing, an empty string still goes to printText and to the keeper, but
        // only present content is copied to the clipboard.
        const QString text = result->copied()->content.value_or(QString());
        if (result->copied()->content)
            clipboard.copyTextToClipboard(text);
        printText(text, out);
        // The keeper is optional; an empty std::function is skipped.
        if (keepClipboardText)
            keepClipboardText(text);
        break;
    }
    case SmartActionExecutionResult::Kind::markdownResponse:
        printText(result->markdown()->markdown, out);
        break;
    case SmartActionExecutionResult::Kind::image: {
        // The writer is told "png" whatever the file's suffix, so any name receives PNG data. A
        // failed write counts as misuse (status 2), not as a service failure.
        QImageWriter writer(outputPath, "png");
        if (!writer.write(*result->image())) {
            err << "kavelo run: cannot write " << outputPath << ": " << writer.errorString() << Qt::endl;
            co_return commandMisused;
        }
        // The absolute path is printed so that a caller can find the file whatever its working
        // directory.
        out << QFileInfo(outputPath).absoluteFilePath() << Qt::endl;
        break;
    }
    case SmartActionExecutionResult::Kind::contact:
        printJson(result->contact()->toJson(), out);
        break;
    case SmartActionExecutionResult::Kind::calendarEvent:
        printJson(eventJson(*result->calendarEvent()), out);
        break;
    case SmartActionExecutionResult::Kind::linearIssue:
        printJson(issueJson(*result->linearIssue()), out);
        break;
    }
    co_return commandSucceeded;
}

} // namespace kavelo
