#include "capture/wayland/GnomeSession.h"

#include <QFile>
#include <QRegularExpression>

namespace kavelo::test {

namespace {

const QString kScript = QStringLiteral(KAVELO_SOURCE_DIR "/tests/capture/wayland/gnome-session");
const QString kInput = QStringLiteral(KAVELO_SOURCE_DIR "/tests/capture/wayland/gnome-input");
constexpr int kSkipCode = 77;

} // namespace

GnomeSession::GnomeSession(const QString &binding, const QString &command)
{
    if (!m_dir.isValid()) {
        m_problem = QStringLiteral("no temporary folder");
        return;
    }
    QStringList arguments{QStringLiteral("start"), m_dir.path()};
    if (!binding.isEmpty())
        arguments << binding << command;
    QProcess script;
    script.start(kScript, arguments);
    // GNOME Shell starts in ~2 s on an idle machine; a busy one takes up to half a minute.
    if (!script.waitForFinished(90000)) {
        script.kill();
        script.waitForFinished();
        QProcess::execute(kScript, {QStringLiteral("stop"), m_dir.path()});
        m_problem = QStringLiteral("the GNOME session did not come up within 90 s");
        return;
    }
    m_started = true;
    if (script.exitCode() != 0) {
        m_lacking = script.exitCode() == kSkipCode;
        m_problem = QString::fromUtf8(script.readAllStandardError()).trimmed();
        if (m_problem.isEmpty())
            m_problem = QStringLiteral("gnome-session exited with %1").arg(script.exitCode());
    }
}

GnomeSession::~GnomeSession()
{
    if (m_started)
        QProcess::execute(kScript, {QStringLiteral("stop"), m_dir.path()});
}

int GnomeSession::run(const QStringList &arguments, QByteArray *output, int timeout)
{
    QProcess process;
    process.start(kScript, QStringList{QStringLiteral("run"), m_dir.path()} + arguments);
    if (!process.waitForFinished(timeout)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void GnomeSession::start(QProcess &process, const QStringList &arguments, const QStringList &environment)
{
    QStringList words{QStringLiteral("run"), m_dir.path()};
    if (!environment.isEmpty())
        words << QStringLiteral("env") << environment;
    process.start(kScript, words + arguments);
}

bool GnomeSession::input(const QStringList &steps)
{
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
    const QString script = QStringLiteral(
        "import dbus, sys\n"
        "bus = dbus.SessionBus()\n"
        "bus.request_name('org.gnome.Screenshot', dbus.bus.NAME_FLAG_DO_NOT_QUEUE)\n"
        "shell = bus.get_object('org.gnome.Shell.Screenshot', '/org/gnome/Shell/Screenshot')\n"
        "shell.Screenshot(False, False, sys.argv[1], dbus_interface='org.gnome.Shell.Screenshot')\n");
    if (run({QStringLiteral("python3"), QStringLiteral("-c"), script, file}) != 0)
        return {};
    QImage image(file);
    QFile::remove(file);
    return image;
}

bool GnomeSession::setScreenshotPermission(const QString &answer)
{
    const QStringList store{QStringLiteral("gdbus"), QStringLiteral("call"), QStringLiteral("--session"),
                            QStringLiteral("--dest"), QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                            QStringLiteral("--object-path"), QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
                            QStringLiteral("--method")};
    if (answer.isEmpty()) {
        // Nothing stored yet is fine too.
        run(store + QStringList{QStringLiteral("org.freedesktop.impl.portal.PermissionStore.DeletePermission"),
                                QStringLiteral("screenshot"), QStringLiteral("screenshot"), QString()});
        return true;
    }
    return run(store + QStringList{QStringLiteral("org.freedesktop.impl.portal.PermissionStore.SetPermission"),
                                   QStringLiteral("screenshot"), QStringLiteral("true"), QStringLiteral("screenshot"),
                                   QString(), QStringLiteral("['%1']").arg(answer)}) == 0;
}

} // namespace kavelo::test
