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
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    parser.addOption(help);
    if (!parser.parse(QStringList{QStringLiteral("kavelo-device-id")} + arguments)) {
        err << "kavelo device-id: " << parser.errorText() << '\n' << usage << Qt::endl;
        co_return commandMisused;
    }
    if (parser.isSet(help)) {
        out << usage << Qt::endl;
        co_return commandSucceeded;
    }
    if (!parser.positionalArguments().isEmpty()) {
        err << usage << Qt::endl;
        co_return commandMisused;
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
