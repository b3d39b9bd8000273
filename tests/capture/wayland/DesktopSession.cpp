/*
 * Wraps the session script's start, run and stop verbs in bounded QProcess calls, with the
 * temporary folder as the state every call hands to the script. The constructor only checks that
 * folder; a derived class then calls startDesktop, which either sets m_started or records a
 * problem. After that, run and start launch commands inside the desktop through the script's run
 * verb. The destructor runs stop only when startDesktop saw the start script finish.
 */
#include "capture/wayland/DesktopSession.h"

#include <QDir>
#include <QFile>

namespace kavelo::test {

namespace {

// Exit code by which the start script says the machine lacks the desktop's packages; startDesktop
// turns it into lacksSomething, so the test skips instead of failing.
constexpr int kSkipCode = 77;
// A desktop comes up in a few seconds on an idle machine; with every core busy (the suite runs in
// parallel beside other builds) it has taken over half a minute. The bound only ends a hang, within the tests' own limit.
constexpr int kStartMilliseconds = 90'000;
// How many trailing non-empty lines logTails keeps from each log.
constexpr int kLogLines = 15;

} // namespace

DesktopSession::DesktopSession(QString name, QString script)
    : m_name(std::move(name))
    , m_script(std::move(script))
{
    // The problem stays set, so startDesktop returns false without ever running the script.
    if (!m_dir.isValid())
        m_problem = QStringLiteral("no temporary folder");
}

DesktopSession::~DesktopSession()
{
    // Only after the start script finished: a start that timed out has already run stop itself and
    // leaves m_started false, so stop never runs twice.
    if (m_started)
        QProcess::execute(m_script, {QStringLiteral("stop"), m_dir.path()});
}

bool DesktopSession::startDesktop(const QStringList &arguments)
{
    if (!m_problem.isEmpty())
        return false;
    QProcess starting;
    starting.start(m_script, QStringList{QStringLiteral("start"), m_dir.path()} + arguments);
    // On timeout the script is killed and reaped, the log tails are read while the folder still
    // holds them, and stop tears down whatever came up.
    if (!starting.waitForFinished(kStartMilliseconds)) {
        starting.kill();
        starting.waitForFinished();
        m_problem = QStringLiteral("the %1 session did not come up within %2 s").arg(m_name).arg(kStartMilliseconds / 1000)
            + logTails();
        QProcess::execute(m_script, {QStringLiteral("stop"), m_dir.path()});
        return false;
    }
    // Any finished start counts as started, even a failing one, so the destructor still stops
    // whatever the script left running.
    m_started = true;
    if (starting.exitStatus() == QProcess::NormalExit && starting.exitCode() == 0)
        return true;
    // Only a normal exit with the skip code marks a lacking machine; a crash or any other code is
    // a failure.
    m_lacking = starting.exitStatus() == QProcess::NormalExit && starting.exitCode() == kSkipCode;
    m_problem = QString::fromUtf8(starting.readAllStandardError()).trimmed();
    // Fallback when the script wrote nothing to standard error, for example "gnome-session exited
    // with 1".
    if (m_problem.isEmpty())
        m_problem = QStringLiteral("%1 exited with %2").arg(QFileInfo(m_script).fileName()).arg(starting.exitCode());
    // A skip keeps its message short; only a real failure gets the logs appended.
    if (!m_lacking)
        m_problem += logTails();
    return false;
}

QString DesktopSession::logTails() const
{
    // The folder goes with the session, so what its logs say is kept in the problem.
    QString tails;
    // Sorted by name, so the tails come out in a stable order.
    const QFileInfoList logs = QDir(m_dir.path()).entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    for (const QFileInfo &log : logs) {
        QFile file(log.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        if (lines.isEmpty())
            continue;
        lines = lines.mid(qMax<qsizetype>(0, lines.size() - kLogLines));
        tails += QStringLiteral("\n--- %1 (last %2 lines) ---\n").arg(log.fileName()).arg(lines.size()) + lines.join(u'\n');
    }
    return tails;
}

int DesktopSession::run(const QStringList &arguments, QByteArray *output, int timeout)
{
    QProcess process;
    process.start(m_script, QStringList{QStringLiteral("run"), m_dir.path()} + arguments);
    // A command that outlives timeout is killed, reaped and reported as -1, the same as a crash,
    // with no output copied.
    if (!process.waitForFinished(timeout)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    // A crash also gives -1, so callers that compare with 0 see it as a failure.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void DesktopSession::start(QProcess &process, const QStringList &arguments, const QStringList &environment)
{
    QStringList words{QStringLiteral("run"), m_dir.path()};
    // Environment entries such as A=1 go in front of the command through env, giving "run DIR env
    // A=1 COMMAND...".
    if (!environment.isEmpty())
        words << QStringLiteral("env") << environment;
    process.start(m_script, words + arguments);
}

QString pointerAt(int x, int y)
{
    return QStringLiteral("move:%1,%2").arg(x).arg(y);
}

QStringList dragSteps(QPoint from, QPoint to)
{
    // Integer midpoint: from (0,0) to (5,3) gives (2,1), so the pointer passes an intermediate
    // position before it reaches the end.
    const QPoint middle = (from + to) / 2;
    return {pointerAt(from.x(), from.y()), QStringLiteral("wait:60"), QStringLiteral("down"), QStringLiteral("wait:60"),
            pointerAt(middle.x(), middle.y()), pointerAt(to.x(), to.y()), QStringLiteral("wait:60"), QStringLiteral("up")};
}

} // namespace kavelo::test
