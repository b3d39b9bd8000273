/*
 * Implements the suggest command. It reads the image, recognizes its text and asks the selector to
 * choose among the offered smart actions. Each suggestion is printed as its id, a tab and its
 * context. An empty suggestion list prints nothing and still succeeds. Selector failures go
 * through the shared failure report with the failed status, and the second overload binds stdout
 * and stderr.
 */
#include "cli/SuggestCommand.h"

#include "ai/SmartActionSelector.h"
#include "cli/CommandSupport.h"

#include <QCommandLineParser>

namespace kavelo {

QCoro::Task<int> runSuggestCommand(QStringList arguments, TextRecognizer &recognizer, SmartActionSelector &selector,
                                   QTextStream &out, QTextStream &err)
{
    const QString usage = QStringLiteral("usage: kavelo suggest IMAGE\n\n"
                                         "Recognizes the image's text and prints the fitting smart actions,\n"
                                         "one \"id<TAB>context\" line each.");
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("IMAGE"), QStringLiteral("The capture to look at."));
    if (const std::optional<int> status =
            takeCommandArguments(parser, arguments, QStringLiteral("suggest"), usage, usage, 1, 1, out, err)) {
        co_return *status;
    }
    const QString path = parser.positionalArguments().constFirst();
    QString problem;
    // Not const, because the image is moved into the selector below.
    QImage image = readCommandImage(path, &problem);
    if (image.isNull()) {
        err << "kavelo suggest: cannot read image " << path << ": " << problem << Qt::endl;
        co_return commandMisused;
    }

    QCoro::Task<TextRecognitionResult> recognizing = recognizeForCommand(recognizer, image, err);
    const TextRecognitionResult recognition = co_await recognizing;
    try {
        QCoro::Task<QList<SmartActionSuggestion>> selection =
            selector.selectActions(std::move(image), recognition.assembledText(0.7), offeredSmartActions());
        const QList<SmartActionSuggestion> suggestions = co_await selection;
        for (const SmartActionSuggestion &suggestion : suggestions) {
            // One suggestion per line, whatever the model put inside its finding.
            QString context = suggestion.context();
            // Tabs, line feeds and carriage returns each become one space, so "a\tb\nc" prints as
            // "a b c". The tab after the id thus stays the only separator on the line.
            context.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            context.replace(QLatin1Char('\r'), QLatin1Char(' '));
            out << suggestion.id() << '\t' << context << '\n';
        }
        // The flush happens inside the try, so output is complete before success is returned.
        out.flush();
    } catch (const std::exception &error) {
        reportCommandFailure(error, err);
        co_return commandFailed;
    }
    co_return commandSucceeded;
}

QCoro::Task<int> runSuggestCommand(QStringList arguments, TextRecognizer &recognizer, SmartActionSelector &selector)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCoro::Task<int> command = runSuggestCommand(std::move(arguments), recognizer, selector, out, err);
    co_return co_await command;
}

} // namespace kavelo
