/*
 * Dispatches the `kavelo` commands that run in their own process rather than in the tray
 * application. A static table maps each command name to its display needs and to a function that
 * builds its services from a ViewModelBuilder and returns an exit code. CommandLine::run first
 * answers general help, the help of `capture` and `settings`, and --version, all before any
 * application object exists. It handles --reset under a QCoreApplication, and otherwise looks the
 * command up, creates a QCoreApplication or QGuiApplication according to its Display value, sends
 * library logging to stderr and runs it. Coroutine commands are driven to completion by
 * exitCodeOf, which spins a local event loop.
 */
#include "app/CommandLine.h"

#include "app/ClipboardHandoff.h"
#include "app/RunningInstanceChannel.h"
#include "app/StoredItemNames.h"
#include "app/ViewModelBuilder.h"
#include "cli/AskCommand.h"
#include "cli/CaptureCommand.h"
#include "cli/DeviceIdCommand.h"
#include "cli/OcrCommand.h"
#include "cli/ResetCommand.h"
#include "cli/RunCommand.h"
#include "cli/ScanCommand.h"
#include "cli/SuggestCommand.h"
#include "cli/UsageCommand.h"
#include "core/ConsoleLog.h"
#include "integrations/UserDefaults.h"
#include "platform/xdg/XdgAutostartEntry.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <memory>

namespace kavelo {

namespace {

// Read by CommandLine::run to choose the application object: none gets a QCoreApplication, while
// required and preferred get a QGuiApplication.
enum class Display {
    none,      // runs without a display or session bus (a terminal over SSH, CI)
    required,  // shows windows
    preferred, // uses the clipboard when a display exists, runs offscreen otherwise
};

// One entry of the command table: findCommand matches `name` exactly, and usage() prints
// `synopsis` and `summary` as one aligned line.
struct Command
{
    QString name;
    QString synopsis;
    QString summary;
    Display display = Display::none;
    std::function<int(const ViewModelBuilder &builder, const QStringList &arguments)> run;
    // False only for serve-clipboard, which keeps that internal command out of usage() while
    // findCommand still finds it.
    bool listed = true;
};

// Stores the awaited exit code through the pointer before stopping the loop, so exitCodeOf always
// reads the final value.
QCoro::Task<> finishCommand(QCoro::Task<int> task, int *exitCode, QEventLoop *loop)
{
    try {
        *exitCode = co_await task;
    } catch (const std::exception &error) {
        // Commands report their own failures; anything reaching here is still said, never lost.
        std::fprintf(stderr, "kavelo: %s\n", error.what());
        *exitCode = 1;
    }
    loop->quit();
}

// Runs a command's task in the application's event loop until it ends.
int exitCodeOf(QCoro::Task<int> task)
{
    // -1 marks a command that has not finished yet; the codes that commands return are 0, 1 or 2.
    int exitCode = -1;
    QEventLoop loop;
    // Kept in a local so the coroutine object lives for as long as the loop runs.
    auto finishing = finishCommand(std::move(task), &exitCode, &loop);
    // A task that completes before this point has already called quit, and a later exec would not
    // see that quit; skipping exec then avoids waiting forever.
    if (exitCode < 0)
        loop.exec();
    return exitCode;
}

// `kavelo run` on stdout/stderr; a copied answer is handed to the running Kavelo or a `kavelo
// serve-clipboard` child started from this executable, so that it outlives the command.
QCoro::Task<int> runRunCommandKeepingTheCopy(QStringList arguments, TextRecognizer &recognizer,
                                             SmartActionExecutor &executor, ClipboardCopier &clipboard)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString program = QCoreApplication::applicationFilePath();
    // Captures the executable path by value, so handOffClipboardText can start `serve-clipboard`
    // from this same binary after the command's work is done.
    ClipboardKeeper keeper = [program](const QString &text) { handOffClipboardText(text, program); };
    QCoro::Task<int> command =
        runRunCommand(std::move(arguments), recognizer, executor, clipboard, out, err, std::move(keeper));
    // Awaiting here keeps this coroutine's frame, and with it the `out` and `err` streams handed
    // to runRunCommand, alive until the command ends.
    co_return co_await command;
}

const QList<Command> &commands()
{
    // Built on first use and kept for the whole process, so the pointers that findCommand returns
    // stay valid.
    static const QList<Command> table = {
        {QStringLiteral("capture-to-file"), QStringLiteral("capture --output FILE"),
         QStringLiteral("select an area and write it as PNG instead of opening the panel"), Display::required,
         [](const ViewModelBuilder &builder, const QStringList &arguments) {
             // The objects made here are temporaries that last until the end of the full
             // expression, which includes the command call; this command returns its code
             // directly, without exitCodeOf.
             return runCaptureToFileCommand(arguments, *builder.makeScreenshotAreaPicker(), *builder.makeScreenshotCapturer());
         }},
        {QStringLiteral("ocr"), QStringLiteral("ocr IMAGE [--json]"), QStringLiteral("print the text of an image in reading order"), Display::none,
         [](const ViewModelBuilder &builder, const QStringList &arguments) {
             return runOcrCommand(arguments, *builder.makeTextRecognizer());
         }},
        {QStringLiteral("scan"), QStringLiteral("scan IMAGE"), QStringLiteral("print the payloads of the codes in an image"), Display::none,
         [](const ViewModelBuilder &builder, const QStringList &arguments) {
             return runScanCommand(arguments, *builder.makeQRCodeDecoder());
         }},
        {QStringLiteral("suggest"), QStringLiteral("suggest IMAGE"), QStringLiteral("print the smart actions that fit an image"), Display::none,
         [](const ViewModelBuilder &builder, const QStringList &arguments) {
             // Held in a local so the services it points to outlive exitCodeOf, which runs the
             // command to its end.
             const ProcessingServices services = builder.makeProcessingServices();
             return exitCodeOf(runSuggestCommand(arguments, *services.textRecognizer, *services.smartActionSelector));
         }},
        {QStringLiteral("run"), QStringLiteral("run ACTION-ID IMAGE"), QStringLiteral("run one smart action on an image"), Display::preferred,
         [](const ViewModelBuilder &builder, const QStringList &arguments) {
             const ProcessingServices services = builder.makeProcessingServices();
             return exitCodeOf(runRunCommandKeepingTheCopy(arguments, *services.textRecognizer,
                                                           *services.smartActionExecutor, *services.clipboardCopier));
         }},
        {QStringLiteral("ask"), QStringLiteral("ask IMAGE QUESTION"), QStringLiteral("answer a question about an image"), Display::none,
         [](const ViewModelBuilder &builder, const QStringList &arguments) {
             const ProcessingServices services = builder.makeProcessingServices();
             return exitCodeOf(runAskCommand(arguments, *services.textRecognizer, *services.screenshotAssistant));
         }},
        {QStringLiteral("usage"), QStringLiteral("usage"), QStringLiteral("print this month's use of smart actions"), Display::none,
         [](const ViewModelBuilder &builder, const QStringList &arguments) {
             return exitCodeOf(runUsageCommand(arguments, *builder.makeUsageFetcher()));
         }},
        {QStringLiteral("device-id"), QStringLiteral("device-id"), QStringLiteral("print this device's ID"), Display::none,
         [](const ViewModelBuilder &builder, const QStringList &arguments) {
             return exitCodeOf(runDeviceIdCommand(arguments, *builder.makeDeviceConnector()));
         }},
        // Started by `run` to keep a copied text on the clipboard when no Kavelo is running.
        {QStringLiteral("serve-clipboard"), QString(), QString(), Display::required,
         [](const ViewModelBuilder &, const QStringList &arguments) { return runServeClipboardCommand(arguments); }, false},
    };
    return table;
}

// Linear search through the table; an unknown or empty name, such as the one from an empty
// argument list, yields nullptr.
const Command *findCommand(const QString &name)
{
    for (const Command &command : commands())
        if (command.name == name)
            return &command;
    return nullptr;
}

bool isCaptureToFile(const QStringList &arguments)
{
    // Only `capture` followed by something is treated as capture-to-file: ["capture", "--output",
    // "a.png"] gives true, while ["capture"] gives false and is left to the running instance.
    return arguments.value(0) == QLatin1String("capture") && arguments.size() > 1;
}

bool wantsHelp(const QStringList &arguments)
{
    const QString first = arguments.value(0);
    return first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help");
}

// `capture` and `settings` are handled by the running instance, which takes no options: their help
// is answered here.
QString instanceCommandHelp(const QStringList &arguments)
{
    // The flag may appear anywhere after the command name, so ["settings", "x", "-h"] still prints
    // the settings help.
    if (!arguments.mid(1).contains(QLatin1String("--help")) && !arguments.mid(1).contains(QLatin1String("-h")))
        return {};
    if (arguments.value(0) == QLatin1String("capture"))
        return QStringLiteral(
            "usage: kavelo capture [--output FILE]\n\n"
            "Starts a capture in the running Kavelo (starting Kavelo first when it is not running): drag over\n"
            "any screen and the panel opens beside the selection. Bind this command to a key in the desktop's\n"
            "keyboard settings where Kavelo's own shortcut cannot be registered.\n"
            "  --output FILE   write the selected area to FILE as PNG instead of opening the panel");
    if (arguments.value(0) == QLatin1String("settings"))
        return QStringLiteral(
            "usage: kavelo settings\n\n"
            "Opens the settings of the running Kavelo (starting Kavelo first when it is not running).");
    return {};
}

// Everything Kavelo keeps for the user: its settings file (shortcut and preferences), the
// autostart entry, its caches and the keyring items of the device token and the Linear key.
int runReset(const ViewModelBuilder &builder, const QStringList &arguments)
{
    // Probes for a running instance with a one-second timeout, then aborts so that no connection
    // stays open; runResetCommand receives only the yes-or-no answer.
    QLocalSocket probe;
    probe.connectToServer(RunningInstanceChannel::socketPath());
    const bool instanceRunning = probe.waitForConnected(1000);
    probe.abort();

    const QStringList files{
        openStandardUserDefaults()->fileName(),
        XdgAutostartEntry(QStringLiteral("kavelo.desktop"), QString(), QString()).userEntryPath(),
    };
    const QStringList folders{QStandardPaths::writableLocation(QStandardPaths::CacheLocation)};
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runResetCommand(arguments, instanceRunning, files, folders, *builder.makeKeychainStore(),
                           {StoredItemNames::deviceToken(), StoredItemNames::linearApiKey()}, out, err);
}

} // namespace

QString CommandLine::usage()
{
    // The two fixed lines pad their names to 24 columns, the same width that leftJustified(24)
    // gives the table's synopses below.
    QString text = QStringLiteral(
        "Usage: kavelo [COMMAND] [ARGUMENTS]\n\n"
        "Without a command, starts Kavelo in the system tray (one instance per user).\n\n"
        "Commands:\n"
        "  capture                 start a capture in the running Kavelo\n"
        "  settings                open the settings of the running Kavelo\n");
    for (const Command &command : commands())
        if (command.listed)
            text += QStringLiteral("  %1%2\n").arg(command.synopsis.leftJustified(24), command.summary);
    text += QStringLiteral("\nOptions:\n"
                           "  --help                  show this help\n"
                           "  --version               show the version\n"
                           "  --reset                 remove Kavelo's settings, autostart entry, caches and keyring items\n");
    text += QStringLiteral("\nRun \"kavelo COMMAND --help\" for a command's options.");
    return text;
}

bool CommandLine::handles(const QStringList &arguments)
{
    // Mirrors the early branches of run, so any arguments accepted here get an answer there
    // instead of an unknown-command error.
    return wantsHelp(arguments) || arguments.value(0) == QLatin1String("--version")
        || arguments.value(0) == QLatin1String("--reset") || isCaptureToFile(arguments)
        || findCommand(arguments.value(0)) || !instanceCommandHelp(arguments).isEmpty();
}

int CommandLine::run(int argc, char **argv)
{
    QStringList arguments;
    // Starts at 1 to leave out the program name.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    // Help is answered before any application object exists, so it works without a display.
    if (wantsHelp(arguments)) {
        std::printf("%s\n", qPrintable(usage()));
        return 0;
    }
    // Checked before the capture-to-file routing, so ["capture", "--help"] prints help instead of
    // starting a capture.
    if (const QString help = instanceCommandHelp(arguments); !help.isEmpty()) {
        std::printf("%s\n", qPrintable(help));
        return 0;
    }
    if (arguments.value(0) == QLatin1String("--version")) {
        std::printf("kavelo %s\n", KAVELO_VERSION);
        return 0;
    }

    if (arguments.value(0) == QLatin1String("--reset")) {
        // Application and organization names are set before the builder because the settings file
        // and the cache location are derived from them.
        QCoreApplication application(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("kavelo"));
        QCoreApplication::setOrganizationName(QStringLiteral("kavelo"));
        const ViewModelBuilder builder;
        return runReset(builder, arguments.mid(1));
    }

    // An empty argument list leaves the name empty, which fails the lookup and returns 2.
    const QString name = isCaptureToFile(arguments) ? QStringLiteral("capture-to-file") : arguments.value(0);
    const Command *command = findCommand(name);
    if (!command) {
        std::fprintf(stderr, "kavelo: unknown command \"%s\"\n\n%s\n", qPrintable(name), qPrintable(usage()));
        return 2;
    }

    // Commands without windows run without a display or a session bus (a terminal over SSH, CI).
    std::unique_ptr<QCoreApplication> application;
    const bool hasDisplay = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    // A preferred command falls back to the offscreen platform only when neither display variable
    // is set and the user has not chosen a platform; without a real display the clipboard handoff
    // then does nothing.
    if (command->display == Display::preferred && !hasDisplay && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (command->display == Display::none)
        application = std::make_unique<QCoreApplication>(argc, argv);
    else
        application = std::make_unique<QGuiApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavelo"));
    QCoreApplication::setOrganizationName(QStringLiteral("kavelo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KAVELO_VERSION));

    // A command's standard output is its result; everything the libraries log goes beside it.
    sendLogToStandardError();
    // What the command is built from; gone before the application object.
    const ViewModelBuilder builder;
    // mid(1) drops the command word, so capture-to-file receives ["--output", "FILE"]; the builder
    // is declared after the application and is therefore destroyed before it.
    return command->run(builder, arguments.mid(1));
}

} // namespace kavelo
