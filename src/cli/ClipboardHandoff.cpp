/*
 * Keeps copied text available after a short-lived command exits. handOffClipboardText first asks a
 * running Kavelo to copy the text. If no instance accepts, it starts a detached `serve-clipboard`
 * process from `program` and passes the text through a temporary file, then waits up to three
 * seconds for this process to lose clipboard ownership. runServeClipboardCommand is that server:
 * it reads and deletes the file, takes the clipboard and runs until another application owns it.
 * Without a GUI application, or on the offscreen and minimal platforms, nothing is handed off.
 */
#include "cli/ClipboardHandoff.h"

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

#include <cstdio>

namespace kavelo {

namespace {

constexpr int takeOverTimeoutMilliseconds = 3000;

// Waits until another client owns the clipboard (or the time is up).
bool waitForNewOwner(QClipboard &clipboard)
{
    // Not owning the clipboard already counts as handed over, so there is nothing to wait for.
    if (!clipboard.ownsClipboard())
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&clipboard, &QClipboard::changed, &loop, [&](QClipboard::Mode mode) {
        // Selection changes also emit changed(); only the Clipboard mode matters here.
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
    // The server deletes the file once it has read it, so the file must outlive this object; the
    // failure paths below remove it themselves.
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
    // A plain QCoreApplication, used by commands without windows, has no clipboard.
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
    // A missing reply, or one without "ok": true, falls back to starting the server.
    const bool instanceTookIt = reply && reply->value(QStringLiteral("ok")).toBool();
    if (!instanceTookIt && !startClipboardServer(text, program)) {
        std::fprintf(stderr, "kavelo: the text stays on the clipboard only while this command runs\n");
        return;
    }
    waitForNewOwner(clipboard);
}

int runServeClipboardCommand(const QStringList &arguments)
{
    // Status 2 for anything but exactly one file argument, or when no GUI application exists.
    if (arguments.size() != 1 || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 2;
    QFile file(arguments.constFirst());
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    // Deleted as soon as it is read, so the text does not stay on disk while the server runs.
    file.remove();

    QClipboard &clipboard = *QGuiApplication::clipboard();
    clipboard.setText(text, QClipboard::Clipboard);
    // Serve until another application owns the clipboard; then the text is theirs to keep.
    QObject::connect(&clipboard, &QClipboard::changed, &clipboard, [&clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard.ownsClipboard())
            QCoreApplication::quit();
    });
    if (!clipboard.ownsClipboard())
        return 1;
    return QCoreApplication::exec();
}

} // namespace kavelo
