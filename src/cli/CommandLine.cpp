/*
 * Dispatches the one-shot commands of `kavelo`: --help and --version are answered at once, and the
 * other commands come from a table of names, synopses and runners. handles() tells a caller
 * whether run() will take the arguments. run() picks the command, creates a QGuiApplication when
 * the command needs a display and a QCoreApplication otherwise, names the application and runs the
 * command with the words after its name. `capture` followed by further words is routed to the
 * table entry capture-to-file.
 */
#include "cli/CommandLine.h"

#include "app/ViewModelBuilder.h"
#include "cli/CaptureCommand.h"
#include "cli/OcrCommand.h"
#include "cli/ScanCommand.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <functional>
#include <memory>

namespace kavelo {

namespace {

struct Command
{
    // Matched against the first argument; capture-to-file is never typed, because isCaptureToFile
    // chooses it.
    QString name;
    QString synopsis;
    QString summary;
    // Whether the command shows windows or uses the clipboard (needs a display).
    bool needsDisplay = false;
    std::function<int(const QStringList &arguments)> run;
};

const QList<Command> &commands()
{
    // Built once on the first call; the view-model objects are made only when a runner is called.
    static const QList<Command> table = {
        {QStringLiteral("capture-to-file"), QStringLiteral("capture --output FILE"),
         QStringLiteral("select an area and write it as PNG instead of opening the panel"), true,
         [](const QStringList &arguments) {
             const ViewModelBuilder &builder = ViewModelBuilder::shared();
             return runCaptureToFileCommand(arguments, *builder.makeScreenshotAreaPicker(), *builder.makeScreenshotCapturer());
         }},
        {QStringLiteral("ocr"), QStringLiteral("ocr IMAGE [--json]"), QStringLiteral("print the text of an image in reading order"), false,
         [](const QStringList &arguments) {
             return runOcrCommand(arguments, *ViewModelBuilder::shared().makeTextRecognizer());
         }},
        {QStringLiteral("scan"), QStringLiteral("scan IMAGE"), QStringLiteral("print the payloads of the codes in an image"), false,
         [](const QStringList &arguments) {
             return runScanCommand(arguments, *ViewModelBuilder::shared().makeQRCodeDecoder());
         }},
    };
    return table;
}

const Command *findCommand(const QString &name)
{
    for (const Command &command : commands())
        if (command.name == name)
            return &command;
    return nullptr;
}

bool isCaptureToFile(const QStringList &arguments)
{
    // `capture --output a.png` is handled here, while a bare `capture` is not handled by this
    // dispatcher.
    return arguments.value(0) == QLatin1String("capture") && arguments.size() > 1;
}

bool wantsHelp(const QStringList &arguments)
{
    const QString first = arguments.value(0);
    // Help counts only as the first word; `kavelo ocr --help` goes to the command itself.
    return first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help");
}

} // namespace

QString CommandLine::usage()
{
    QString text = QStringLiteral(
        "Usage: kavelo [COMMAND] [ARGUMENTS]\n\n"
        "Without a command, starts Kavelo in the system tray (one instance per user).\n\n"
        "Commands:\n"
        "  capture                 start a capture in the running Kavelo\n"
        "  settings                open the settings of the running Kavelo\n");
    for (const Command &command : commands())
        text += QStringLiteral("  %1%2\n").arg(command.synopsis.leftJustified(24), command.summary);
    text += QStringLiteral("\nRun \"kavelo COMMAND --help\" for a command's options.");
    return text;
}

bool CommandLine::handles(const QStringList &arguments)
{
    // Makes the same tests as run(), so an argument list accepted here never reaches the
    // unknown-command branch.
    return wantsHelp(arguments) || arguments.value(0) == QLatin1String("--version") || isCaptureToFile(arguments)
        || findCommand(arguments.value(0));
}

int CommandLine::run(int argc, char **argv)
{
    QStringList arguments;
    // argv[0] is the program and is skipped; the arguments are decoded from the local 8-bit
    // encoding.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    if (wantsHelp(arguments)) {
        // Answered before any application object exists.
        std::printf("%s\n", qPrintable(usage()));
        return 0;
    }
    if (arguments.value(0) == QLatin1String("--version")) {
        std::printf("kavelo %s\n", KAVELO_VERSION);
        return 0;
    }

    const QString name = isCaptureToFile(arguments) ? QStringLiteral("capture-to-file") : arguments.value(0);
    const Command *command = findCommand(name);
    if (!command) {
        std::fprintf(stderr, "kavelo: unknown command \"%s\"\n\n%s\n", qPrintable(name), qPrintable(usage()));
        return 2;
    }

    // Commands without windows run without a display or a session bus (a terminal over SSH, CI).
    std::unique_ptr<QCoreApplication> application;
    if (command->needsDisplay)
        application = std::make_unique<QGuiApplication>(argc, argv);
    else
        application = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavelo"));
    QCoreApplication::setOrganizationName(QStringLiteral("kavelo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KAVELO_VERSION));

    // mid(1) drops the command word, so `capture --output a.png` leaves {"--output", "a.png"}.
    return command->run(arguments.mid(1));
}

} // namespace kavelo
