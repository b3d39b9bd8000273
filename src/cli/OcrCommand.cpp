/*
 * Implements the ocr command. It parses --json and --scale, reads the image, then starts the
 * engine load and the recognition together. Because this entry point is synchronous, waitForTask
 * runs each coroutine task in a local event loop and turns it into a plain value or a rethrown
 * exception. The result goes to out as the assembled reading-order text or as an indented JSON
 * array of lines. Exit statuses separate bad input (2) from failed or empty recognition (1).
 */
#include "cli/OcrCommand.h"

#include "cli/CommandSupport.h"
#include "vision/TextRecognitionError.h"
#include "vision/TextRecognizer.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>
#include <optional>
#include <type_traits>

namespace kavelo {

namespace {

// Forwards to the shared command image reader. The caller treats a null image as failure and
// prints the reason left in problem.
QImage readImage(const QString &path, QString *problem)
{
    return readCommandImage(path, problem);
}

// Runs a task to completion in a local event loop and rethrows its failure. (QCoro 0.8's waitFor
// never returns when the task throws.)
template<typename T>
T waitForTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    // A void task has no value to keep, and std::optional<void> would not compile, so in that case
    // the optional holds a bool that is never set.
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    // The runner catches everything and records it, so a failing task still sets done and quits
    // the loop instead of leaving exec waiting.
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(task);
            else
                result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    // The runner may finish before it first suspends, for a task that completes at once. Then done
    // is already true and exec is skipped, because a quit issued before exec does not end the
    // loop.
    auto running = runner();
    if (!done)
        loop.exec();
    // The failure is rethrown only after the loop has returned, so the caller catches the task's
    // own exception type, such as TextRecognitionError.
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace

int runOcrCommand(const QStringList &arguments, TextRecognizer &recognizer, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    // Lets single-dash forms such as -json and -scale be read as the long options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("One JSON object per recognized line."));
    const QCommandLineOption scale(QStringLiteral("scale"),
                                   QStringLiteral("The capture's device pixel ratio (1 or 2 on today's screens)."),
                                   QStringLiteral("N"));
    parser.addOption(json);
    parser.addOption(scale);
    parser.addPositionalArgument(QStringLiteral("IMAGE"), QStringLiteral("The image to read."));
    const QString usage = QStringLiteral("usage: kavelo ocr IMAGE [--json] [--scale N]");
    const QString help = usage
        + QStringLiteral("\n\nPrints the text of the image in reading order, recognized on this device.\n"
                         "  --json      one JSON object per recognized line (text, confidence, box)\n"
                         "  --scale N   the capture's device pixel ratio (1 or 2 on today's screens)");
    if (const std::optional<int> status =
            takeCommandArguments(parser, arguments, QStringLiteral("ocr"), usage, help, 1, 1, out, err)) {
        return *status;
    }
    std::optional<qreal> devicePixelRatio;
    if (parser.isSet(scale)) {
        bool ok = false;
        const double value = parser.value(scale).toDouble(&ok);
        // The negated comparison also rejects NaN. The accepted range is above 0 up to 8, so 0, -1
        // and 9 give status 2, while 1.5 passes.
        if (!ok || !(value > 0.0) || value > 8.0) {
            err << "kavelo ocr: --scale needs a device pixel ratio between 0 and 8, not \"" << parser.value(scale)
                << "\"" << Qt::endl;
            return 2;
        }
        devicePixelRatio = value;
    }

    const QString path = parser.positionalArguments().constFirst();
    QString problem;
    const QImage image = readImage(path, &problem);
    if (image.isNull()) {
        err << "kavelo ocr: cannot read image " << path << ": " << problem << Qt::endl;
        return 2;
    }

    // The image is handed over before the engine is ready: a large image's preparation, which
    // needs no engine, runs while it loads. Loading is timed apart from recognition when the
    // benchmark asks for it.
    const bool timings = qEnvironmentVariableIsSet("KAVELO_OCR_TIMINGS");
    QElapsedTimer clock;
    clock.start();
    QCoro::Task<> loading = recognizer.prepare();
    QCoro::Task<TextRecognitionResult> recognizing = recognizer.recognizeText(image, devicePixelRatio);
    // loadNs covers starting both tasks and waiting for the engine. The restart below makes the
    // recognition time only what remains once the engine is ready.
    waitForTask(std::move(loading));
    const qint64 loadNs = clock.nsecsElapsed();
    clock.restart();
    TextRecognitionResult result;
    try {
        result = waitForTask(std::move(recognizing));
    } catch (const TextRecognitionError &error) {
        err << "kavelo ocr: " << error.description() << Qt::endl;
        // Problems with the image count as bad input (status 2); every other recognition failure
        // gives status 1.
        const bool input = error.errorCase() == TextRecognitionError::Case::invalidImage
            || error.errorCase() == TextRecognitionError::Case::imageTooLarge;
        return input ? 2 : 1;
    } catch (const std::exception &error) {
        err << "kavelo ocr: " << describeException(error) << Qt::endl;
        return 1;
    }
    if (timings) {
        err << "ocr-timing load-ms " << double(loadNs) / 1e6 << " recognition-ms " << double(clock.nsecsElapsed()) / 1e6
            << Qt::endl;
    }

    // The run and suggest commands pass the same 0.7 to assembledText, so all three commands
    // assemble text alike.
    const QString text = result.assembledText(0.7);
    // In JSON mode the array is printed even when it is empty. The exit status still follows the
    // assembled text, not the number of lines.
    if (parser.isSet(json)) {
        QJsonArray lines;
        for (const RecognizedTextLine &line : result.recognizedTextLines) {
            lines.append(QJsonObject{
                {QStringLiteral("text"), line.text},
                {QStringLiteral("confidence"), double(line.confidence)},
                {QStringLiteral("boundingBox"),
                 QJsonObject{{QStringLiteral("x"), line.boundingBox.x()},
                             {QStringLiteral("y"), line.boundingBox.y()},
                             {QStringLiteral("width"), line.boundingBox.width()},
                             {QStringLiteral("height"), line.boundingBox.height()}}},
            });
        }
        out << QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Indented));
        out.flush();
    } else if (!text.isEmpty()) {
        out << text << '\n';
        out.flush();
    }
    if (text.isEmpty()) {
        err << "No text was recognized." << Qt::endl;
        return 1;
    }
    return 0;
}

// Binds the streams to the process's stdout and stderr.
int runOcrCommand(const QStringList &arguments, TextRecognizer &recognizer)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runOcrCommand(arguments, recognizer, out, err);
}

} // namespace kavelo
