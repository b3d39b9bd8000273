/*
 * Implements `kavelo ask`. It checks for an image and at least one question word, reads the image
 * and recognizes its text. It then sends the question, the image and the assembled text to the
 * assistant and prints the answer. A recognition failure only leaves the text empty, while a
 * failure of the assistant ends with status 1. The second overload runs the first on streams over
 * stdout and stderr.
 */
#include "cli/AskCommand.h"

#include "ai/ScreenshotAssistant.h"
#include "cli/CommandSupport.h"

#include <QCommandLineParser>

namespace kavelo {

QCoro::Task<int> runAskCommand(QStringList arguments, TextRecognizer &recognizer, ScreenshotAssistant &assistant,
                               QTextStream &out, QTextStream &err)
{
    const QString usage = QStringLiteral("usage: kavelo ask IMAGE QUESTION\n\n"
                                         "Asks the AI one question about the image and prints the Markdown answer.");
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("IMAGE"), QStringLiteral("The capture to ask about."));
    parser.addPositionalArgument(QStringLiteral("QUESTION"), QStringLiteral("The question."));
    if (const std::optional<int> status =
            takeCommandArguments(parser, arguments, QStringLiteral("ask"), usage, usage, 2, -1, out, err)) {
        co_return *status;
    }
    const QStringList positional = parser.positionalArguments();
    // Every word after the image is part of the question: `ask shot.png what is this` gives "what
    // is this".
    const QString question = positional.mid(1).join(QLatin1Char(' '));
    if (question.isEmpty()) {
        // Like the panel, an empty question is not sent.
        err << "kavelo ask: the question is empty" << Qt::endl;
        co_return commandMisused;
    }
    const QString path = positional.constFirst();
    QString problem;
    QImage image = readCommandImage(path, &problem);
    if (image.isNull()) {
        err << "kavelo ask: cannot read image " << path << ": " << problem << Qt::endl;
        co_return commandMisused;
    }

    QCoro::Task<TextRecognitionResult> recognizing = recognizeForCommand(recognizer, image, err);
    const TextRecognitionResult recognition = co_await recognizing;
    try {
        QCoro::Task<QString> answering = assistant.answerQuestion(question, std::move(image), recognition.assembledText(0.7));
        const QString answer = co_await answering;
        printText(answer, out);
    } catch (const std::exception &error) {
        reportCommandFailure(error, err);
        co_return commandFailed;
    }
    co_return commandSucceeded;
}

QCoro::Task<int> runAskCommand(QStringList arguments, TextRecognizer &recognizer, ScreenshotAssistant &assistant)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCoro::Task<int> command = runAskCommand(std::move(arguments), recognizer, assistant, out, err);
    co_return co_await command;
}

} // namespace kavelo
