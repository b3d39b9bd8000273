/*
 * Implements the device-id command. It checks the arguments, awaits the connector's device
 * identifier and prints it. Any std::exception is reported on err and ends the command with the
 * failed status. The second overload binds the streams to stdout and stderr and forwards to the
 * first.
 */
#include "cli/DeviceIdCommand.h"

#include "api/DeviceConnector.h"
#include "cli/CommandSupport.h"

#include <QCommandLineParser>

namespace kavelo {

QCoro::Task<int> runDeviceIdCommand(QStringList arguments, DeviceConnector &connector, QTextStream &out,
                                    QTextStream &err)
{
    const QString usage = QStringLiteral("usage: kavelo device-id\n\n"
                                         "Prints this device's ID (registers the device when needed).");
    QCommandLineParser parser;
    // Both argument limits are 0, so any positional word is refused. A returned status, from help
    // or misuse, ends the command before anything is fetched.
    if (const std::optional<int> status =
            takeCommandArguments(parser, arguments, QStringLiteral("device-id"), usage, usage, 0, 0, out, err)) {
        co_return *status;
    }
    try {
        QCoro::Task<QString> identifying = connector.deviceIdentifier();
        printText(co_await identifying, out);
    } catch (const std::exception &error) {
        // The About settings log the same failure as "Error loading device ID: " + the message.
        reportCommandFailure(error, err);
        co_return commandFailed;
    }
    co_return commandSucceeded;
}

QCoro::Task<int> runDeviceIdCommand(QStringList arguments, DeviceConnector &connector)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCoro::Task<int> command = runDeviceIdCommand(std::move(arguments), connector, out, err);
    co_return co_await command;
}

} // namespace kavelo
