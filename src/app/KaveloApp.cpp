#include "app/KaveloApp.h"

#include "app/IdleMemoryTrimmer.h"
#include "app/KaveloAppDelegate.h"
#include "platform/windowing/LayerShellWindowPlacement.h"
#include "app/RunningInstanceChannel.h"
#include "app/StatusBarItem.h"
#include "app/TranslationLoader.h"
#include "app/ViewModelBuilder.h"
#include "platform/xdg/AccessibilityBusProbe.h"

#include <QApplication>
#include <QJsonObject>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

namespace kavelo {

namespace {

void printError(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

bool KaveloApp::handles(const QStringList &arguments)
{
    const QString command = arguments.value(0);
    return arguments.size() <= 1
        && (command.isEmpty() || command == QLatin1String("capture") || command == QLatin1String("settings"));
}

int KaveloApp::run(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    // `kavelo` alone starts the application; `capture` and `settings` steer it.
    const QString command = arguments.value(0);
    if (!handles(arguments)) {
        printError(QStringLiteral("kavelo: unknown command \"%1\"").arg(arguments.join(QLatin1Char(' '))));
        return 2;
    }

    if (const auto reply = RunningInstanceChannel::sendToRunningInstance(
            QJsonObject{{QStringLiteral("command"), command.isEmpty() ? QStringLiteral("activate") : command}})) {
        if (reply->value(QStringLiteral("ok")).toBool())
            return 0;
        printError(QStringLiteral("kavelo: ") + reply->value(QStringLiteral("error")).toString());
        return 1;
    }

    IdleMemoryTrimmer::configureAllocator(); // before Qt starts its threads
    LayerShellWindowPlacement::prepareApplication();
    // The windows are small panels of flat cards and text that draw in a few milliseconds on the
    // CPU. Through OpenGL every panel first made a context and compiled its shaders (hundreds of
    // milliseconds with Mesa's software rasterizer, which is what many of these desktops have),
    // and the GL driver stayed in memory for good (tens of megabytes). QT_QUICK_BACKEND still
    // picks another renderer.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication application(argc, argv);
    LayerShellWindowPlacement::applicationCreated();
    QApplication::setApplicationName(QStringLiteral("kavelo"));
    QApplication::setOrganizationName(QStringLiteral("kavelo"));
    // No application display name: Qt appends it to every window title (" — Kavelo"), and each
    // of our titles already names the application.
    QApplication::setApplicationVersion(QStringLiteral(KAVELO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("app.kavelo.Kavelo"));
    QApplication::setWindowIcon(StatusBarItem::applicationIcon());
    QApplication::setQuitOnLastWindowClosed(false);

    RunningInstanceChannel channel;
    if (!channel.becomeRunningInstance()) {
        // Another instance won the race between our check and now: hand the command over after all.
        const auto reply = RunningInstanceChannel::sendToRunningInstance(
            QJsonObject{{QStringLiteral("command"), command.isEmpty() ? QStringLiteral("activate") : command}});
        return reply ? 0 : 1;
    }

    // The user's language before the first window; a word if screen readers cannot reach us.
    TranslationLoader::install(application, QLocale::system(),
                               TranslationLoader::searchFolders(QApplication::applicationDirPath()));
    AccessibilityBusProbe::check();

    // The object graph: built once here, after the application object, and gone before it (the
    // delegate first, then the composition root with the windows it made).
    const ViewModelBuilder builder;
    KaveloAppDelegate delegate(builder);
    QObject::connect(&channel, &RunningInstanceChannel::commandReceived, &delegate, &KaveloAppDelegate::handleCommand);
    QTimer::singleShot(0, &delegate, [&delegate, command] {
        delegate.applicationDidFinishLaunching();
        if (!command.isEmpty()) {
            QJsonObject ignored;
            delegate.handleCommand(QJsonObject{{QStringLiteral("command"), command}}, ignored);
        }
    });
    return QApplication::exec();
}

} // namespace kavelo
