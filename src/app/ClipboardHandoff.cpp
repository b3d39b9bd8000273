#include "app/ClipboardHandoff.h"

#include "app/RunningInstanceChannel.h"

#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace kavelo {

namespace {

constexpr int takeOverTimeoutMilliseconds = 3000;
// How long a serving helper keeps a text nobody took over: long enough to paste it somewhere,
// short enough that no helper lingers for the rest of the session.
constexpr int defaultServingSeconds = 10 * 60;
// Ownership is also checked this often, in case the loss of it was not announced to us.
constexpr int ownershipCheckMilliseconds = 500;

// Lets the events already queued (a clipboard taken over meanwhile among them) be handled.
void handlePendingEvents()
{
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits until another client owns the clipboard (or the time is up).
bool waitForNewOwner(QClipboard &clipboard)
{
    if (!clipboard.ownsClipboard())
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&clipboard, &QClipboard::changed, &loop, [&](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard.ownsClipboard())
            loop.quit();
    });
    deadline.start(takeOverTimeoutMilliseconds);
    loop.exec();
    return !clipboard.ownsClipboard();
}

QString handoffDirectory()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

bool startClipboardServer(const QString &text, const QString &program)
{
    // The text travels in a private file (0600), not on the command line where every user could
    // read it in the process list.
    QTemporaryFile file(handoffDirectory() + QStringLiteral("/kavelo-clipboard-XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open())
        return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.remove();
        return false;
    }
    file.close();

    QProcess server;
    server.setProgram(program);
    server.setArguments({QStringLiteral("serve-clipboard"), file.fileName()});
    // Detached from our output: a caller reading our stdout to its end must not wait for the server.
    server.setStandardInputFile(QProcess::nullDevice());
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    if (!server.startDetached()) {
        QFile::remove(file.fileName());
        return false;
    }
    return true;
}

} // namespace

bool hasClipboardDisplay()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void handOffClipboardText(const QString &text, const QString &program)
{
    if (!hasClipboardDisplay())
        return;
    QClipboard &clipboard = *QGuiApplication::clipboard();
    const std::optional<QJsonObject> reply = RunningInstanceChannel::sendToRunningInstance(
        QJsonObject{{QStringLiteral("command"), QStringLiteral("copy")}, {QStringLiteral("text"), text}});
    const bool instanceTookIt = reply && reply->value(QStringLiteral("ok")).toBool();
    if (!instanceTookIt) {
        // A running instance that answered late may have taken the text all the same: then a
        // helper would only take it back from it and stay behind.
        handlePendingEvents();
        if (!clipboard.ownsClipboard())
            return;
    }
    if (!instanceTookIt && !startClipboardServer(text, program)) {
        std::fprintf(stderr, "kavelo: the text stays on the clipboard only while this command runs\n");
        return;
    }
    waitForNewOwner(clipboard);
}

int runServeClipboardCommand(const QStringList &arguments)
{
    if (arguments.isEmpty() || arguments.size() > 2 || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 2;
    bool validSeconds = true;
    const int servingSeconds = arguments.size() == 2 ? arguments.at(1).toInt(&validSeconds) : defaultServingSeconds;
    if (!validSeconds || servingSeconds <= 0)
        return 2;
    QFile file(arguments.constFirst());
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    file.remove();

    QClipboard &clipboard = *QGuiApplication::clipboard();
    clipboard.setText(text, QClipboard::Clipboard);
    // Serve until another application owns the clipboard (then the text is theirs to keep) or the
    // time is up.
    QObject::connect(&clipboard, &QClipboard::changed, &clipboard, [&clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard.ownsClipboard())
            QCoreApplication::quit();
    });
    if (!clipboard.ownsClipboard())
        return 1;
    QTimer ownershipCheck;
    QObject::connect(&ownershipCheck, &QTimer::timeout, &clipboard, [&clipboard] {
        if (!clipboard.ownsClipboard())
            QCoreApplication::quit();
    });
    ownershipCheck.start(ownershipCheckMilliseconds);
    QTimer::singleShot(std::chrono::seconds(servingSeconds), QCoreApplication::instance(), &QCoreApplication::quit);
    return QCoreApplication::exec();
}

} // namespace kavelo
