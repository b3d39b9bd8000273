/*
 * Starts Xvfb in a forked child, reads back over a pipe the display number it chooses, and points
 * DISPLAY at it for this process and its children, while the destructor terminates and reaps it.
 * For the two-monitor layout, one 3200x1080 screen is split into two RandR monitors with xrandr.
 * run executes helper tools such as xrandr and xdotool and waits for them. isolateUserFolders
 * points HOME and the XDG folders into one temporary folder that lasts as long as the process.
 */
#include "capture/XvfbSession.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kavelo::test {

XvfbSession::XvfbSession(Layout layout)
{
    // -displayfd lets the server pick a free display number and tell us which.
    int fds[2];
    if (pipe(fds) != 0) {
        m_error = QStringLiteral("pipe failed");
        return;
    }
    // 3200 is 1920 plus 1280. The RIGHT monitor is only 1024 tall, which leaves a strip below it
    // that belongs to no monitor.
    const QByteArray screen = layout == Layout::twoMonitors ? "3200x1080x24" : "1920x1080x24";
    const pid_t pid = fork();
    // In the child, the pipe's write end is handed to Xvfb by number, and its output goes to
    // /dev/null.
    if (pid == 0) {
        ::close(fds[0]);
        const int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        const QByteArray fd = QByteArray::number(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", screen.constData(),
               "-noreset", "-nolisten", "tcp", static_cast<char *>(nullptr));
        // This is reached only if exec failed. _exit skips the parent's exit handlers, and the
        // parent then reads no number.
        _exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        m_error = QStringLiteral("fork failed");
        return;
    }
    m_pid = pid;
    QByteArray number;
    pollfd pfd{fds[0], POLLIN, 0};
    // The parent has already closed its write end, so read returns 0 if Xvfb exits without
    // writing, and each byte gets up to 10 s.
    while (poll(&pfd, 1, 10000) > 0) {
        char c;
        // Reading stops at the newline, so "99\n" gives the display ":99".
        if (::read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close(fds[0]);
    // Without a number, the server is stopped and reaped and m_pid goes back to -1, so isRunning()
    // is false.
    if (number.isEmpty()) {
        m_error = QStringLiteral("no display number from Xvfb");
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
    qputenv("DISPLAY", m_display.toLatin1());
    // Unset so that nothing started later picks a Wayland display instead of this server.
    qunsetenv("WAYLAND_DISPLAY");
    if (layout == Layout::twoMonitors) {
        // In xrandr's geometry "width/mm x height/mm + x + y", LEFT is bound to the output
        // "screen" and RIGHT to none. The exit codes are not checked here.
        run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("LEFT"),
                                       QStringLiteral("1920/508x1080/286+0+0"), QStringLiteral("screen")});
        run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("RIGHT"),
                                       QStringLiteral("1280/338x1024/271+1920+0"), QStringLiteral("none")});
    }
}

XvfbSession::~XvfbSession()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

int XvfbSession::run(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // -1 on a 20 s timeout or on a crash, so callers that compare with 0 fail.
    if (!process.waitForFinished(20000))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int xdotool(const QStringList &arguments)
{
    return XvfbSession::run(QStringLiteral("xdotool"), arguments);
}

void isolateUserFolders()
{
    // Static: it is created on the first call, shared by later calls and removed at process exit.
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kavelo-capture-test-XXXXXX"));
    const QByteArray root = home.path().toLocal8Bit();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_DATA_HOME", root + "/data");
    // Only the config folder is created here.
    QDir().mkpath(home.path() + QStringLiteral("/config"));
}

} // namespace kavelo::test
