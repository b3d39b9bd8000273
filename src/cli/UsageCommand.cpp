/*
 * Implements the usage command. It accepts only --json, awaits one fetch from the usage fetcher
 * and prints either a sentence or a JSON object. The object holds the month and the used and limit
 * counts for both actions and selections. A failed fetch goes to the shared failure report and
 * returns commandFailed.
 */
#include "cli/UsageCommand.h"

#include "api/UsageFetcher.h"
#include "cli/CommandSupport.h"

#include <QCommandLineParser>

namespace kavelo {

QCoro::Task<int> runUsageCommand(QStringList arguments, UsageFetcher &fetcher, QTextStream &out, QTextStream &err)
{
    const QString usage = QStringLiteral("usage: kavelo usage [--json]\n\n"
                                         "Prints how many smart actions this device used this month.");
    QCommandLineParser parser;
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print the backend's answer as JSON."));
    parser.addOption(json);
    // No positional words are allowed, so --json is the only input accepted.
    if (const std::optional<int> status =
            takeCommandArguments(parser, arguments, QStringLiteral("usage"), usage, usage, 0, 0, out, err)) {
        co_return *status;
    }
    try {
        const UsageResponse response = co_await fetcher.fetchUsage();
        if (parser.isSet(json)) {
            printJson(QJsonObject{{QStringLiteral("month"), response.month},
                                  {QStringLiteral("actionsUsed"), response.actionsUsed},
                                  {QStringLiteral("actionsLimit"), response.actionsLimit},
                                  {QStringLiteral("selectionsUsed"), response.selectionsUsed},
                                  {QStringLiteral("selectionsLimit"), response.selectionsLimit}},
                      out);
        } else {
            // For example, 12 used with a limit of 50 prints "12 of 50 smart actions used this
            // month". The selection counts appear only in the JSON form.
            printText(QString::number(response.actionsUsed) + QStringLiteral(" of ")
                          + QString::number(response.actionsLimit) + QStringLiteral(" smart actions used this month"),
                      out);
        }
    } catch (const std::exception &error) {
        reportCommandFailure(error, err);
        co_return commandFailed;
    }
    co_return commandSucceeded;
}

QCoro::Task<int> runUsageCommand(QStringList arguments, UsageFetcher &fetcher)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCoro::Task<int> command = runUsageCommand(std::move(arguments), fetcher, out, err);
    co_return co_await command;
}

} // namespace kavelo
