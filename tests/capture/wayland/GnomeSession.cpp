/*
 * Drives the GNOME session through commands that DesktopSession::run executes inside it. The input
 * helper script handles pointer and keys, and gdbus calls to the shell's Introspect interface give
 * window titles and focus. A short Python D-Bus client takes the shell's own screenshot, and gdbus
 * calls reach the portal's permission store. The constructor passes an optional shortcut binding
 * to the start script. Most helpers return an empty value or false when their command exits with
 * anything but 0.
 */
#include "capture/wayland/GnomeSession.h"

#include <QFile>
#include <QRegularExpression>

namespace kavelo::test {

namespace {

const QString kScript = QStringLiteral(KAVELO_SOURCE_DIR "/tests/capture/wayland/gnome-session");
const QString kInput = QStringLiteral(KAVELO_SOURCE_DIR "/tests/capture/wayland/gnome-input");

} // namespace

GnomeSession::GnomeSession(const QString &binding, const QString &command)
    : DesktopSession(QStringLiteral("GNOME"), kScript)
{
    QStringList arguments;
    // Binding and command reach the start script as a pair only when a binding is given; a binding
    // with an empty command still passes an empty argument.
    if (!binding.isEmpty())
        arguments << binding << command;
    // The result is not kept here: callers learn of a failed start through problem() and
    // lacksSomething().
    startDesktop(arguments);
}

bool GnomeSession::input(const QStringList &steps)
{
    // True only on exit code 0, so a helper that crashed or timed out (-1) also gives false.
    return run(QStringList{kInput} + steps) == 0;
}

QStringList GnomeSession::windowTitles()
{
    QByteArray output;
    if (run({QStringLiteral("gdbus"), QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
             QStringLiteral("org.gnome.Shell"), QStringLiteral("--object-path"), QStringLiteral("/org/gnome/Shell/Introspect"),
             QStringLiteral("--method"), QStringLiteral("org.gnome.Shell.Introspect.GetWindows")}, &output) != 0)
        return {};
    QStringList titles;
    // Picks each title out of the GVariant text that gdbus prints; for example 'title':
    // <'Terminal'> yields Terminal.
    static const QRegularExpression title(QStringLiteral("'title': <'([^']*)'>"));
    for (const QRegularExpressionMatch &match : title.globalMatch(QString::fromUtf8(output)))
        titles << match.captured(1);
    return titles;
}

QString GnomeSession::focusedWindowTitle()
{
    QByteArray output;
    if (run({QStringLiteral("gdbus"), QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
             QStringLiteral("org.gnome.Shell"), QStringLiteral("--object-path"), QStringLiteral("/org/gnome/Shell/Introspect"),
             QStringLiteral("--method"), QStringLiteral("org.gnome.Shell.Introspect.GetWindows")}, &output) != 0)
        return {};
    // {uint64 1: {'title': <'…'>, 'has-focus': <true>, …}, uint64 2: {…}}
    static const QRegularExpression window(QStringLiteral("uint64 \\d+: \\{([^}]*)\\}"));
    static const QRegularExpression title(QStringLiteral("'title': <'([^']*)'>"));
    // Each match is one window's property dictionary; the first one with has-focus true gives the
    // title, and output with no focused window returns empty.
    for (const QRegularExpressionMatch &match : window.globalMatch(QString::fromUtf8(output))) {
        const QString properties = match.captured(1);
        if (properties.contains(QLatin1String("'has-focus': <true>")))
            return title.match(properties).captured(1);
    }
    return {};
}

QImage GnomeSession::shellScreenshot()
{
    // The shell answers only callers that own one of the names it trusts.
    const QString file = m_dir.filePath(QStringLiteral("shell-%1.png").arg(++m_shots));
    // The script claims the name without queueing behind another owner, then asks the shell to
    // save the picture to the file given as its first argument.
    const QString script = QStringLiteral(
        "import dbus, sys\n"
        "bus = dbus.SessionBus()\n"
        "bus.request_name('org.gnome.Screenshot', dbus.bus.NAME_FLAG_DO_NOT_QUEUE)\n"
        "shell = bus.get_object('org.gnome.Shell.Screenshot', '/org/gnome/Shell/Screenshot')\n"
        "shell.Screenshot(False, False, sys.argv[1], dbus_interface='org.gnome.Shell.Screenshot')\n");
    // A failed call gives a null image.
    if (run({QStringLiteral("python3"), QStringLiteral("-c"), script, file}) != 0)
        return {};
    QImage image(file);
    // The file is removed once loaded; the name numbered from m_shots keeps successive calls from
    // sharing a file.
    QFile::remove(file);
    return image;
}

bool GnomeSession::setScreenshotPermission(const QString &answer)
{
    const QStringList store{QStringLiteral("gdbus"), QStringLiteral("call"), QStringLiteral("--session"),
                            QStringLiteral("--dest"), QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                            QStringLiteral("--object-path"), QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
                            QStringLiteral("--method")};
    // The deletion's exit code is ignored, so this branch always returns true and the portal is
    // left to ask again.
    if (answer.isEmpty()) {
        // Nothing stored yet is fine too.
        run(store + QStringList{QStringLiteral("org.freedesktop.impl.portal.PermissionStore.DeletePermission"),
                                QStringLiteral("screenshot"), QStringLiteral("screenshot"), QString()});
        return true;
    }
    // Stores the answer as a one-element array for the empty application id in table screenshot,
    // entry screenshot, and creates the table if needed (the true argument); for example "yes"
    // becomes ['yes'].
    return run(store + QStringList{QStringLiteral("org.freedesktop.impl.portal.PermissionStore.SetPermission"),
                                   QStringLiteral("screenshot"), QStringLiteral("true"), QStringLiteral("screenshot"),
                                   QString(), QStringLiteral("['%1']").arg(answer)}) == 0;
}

} // namespace kavelo::test
