#include "capture/wayland/SwaySession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace kavelo::test {

namespace {

const QString kScript = QStringLiteral(KAVELO_SOURCE_DIR "/tests/capture/wayland/sway-session");
const QString kPointer = QStringLiteral(KAVELO_BINARY_DIR "/tests/capture/wlpointer");
constexpr int kSkipCode = 77;

void collectWindows(const QJsonObject &node, const QString &name, QList<QRect> &found)
{
    // The application names its windows "TITLE — Kavelo" (Qt adds the display name); the test host
    // has no display name.
    const QString title = node.value(QStringLiteral("name")).toString();
    if ((title == name || title.startsWith(name + QStringLiteral(" — "))) && node.value(QStringLiteral("visible")).toBool()) {
        const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
        found.append(QRect(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                           rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt()));
    }
    for (const QString &children : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")}) {
        for (const QJsonValue &child : node.value(children).toArray())
            collectWindows(child.toObject(), name, found);
    }
}

QString focusedName(const QJsonObject &node)
{
    if (node.value(QStringLiteral("focused")).toBool())
        return node.value(QStringLiteral("name")).toString();
    for (const QString &children : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")}) {
        for (const QJsonValue &child : node.value(children).toArray()) {
            const QString name = focusedName(child.toObject());
            if (!name.isEmpty())
                return name;
        }
    }
    return {};
}

} // namespace

SwaySession::SwaySession(const QString &config)
{
    if (!m_dir.isValid()) {
        m_problem = QStringLiteral("no temporary folder");
        return;
    }
    const QString configFile = m_dir.filePath(QStringLiteral("config.in"));
    QFile file(configFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        m_problem = QStringLiteral("cannot write the sway configuration");
        return;
    }
    file.close();
    QProcess script;
    script.start(kScript, {QStringLiteral("start"), m_dir.path(), configFile});
    if (!script.waitForFinished(30000)) {
        script.kill();
        script.waitForFinished();
        QProcess::execute(kScript, {QStringLiteral("stop"), m_dir.path()});
        m_problem = QStringLiteral("the sway session did not come up within 30 s");
        return;
    }
    m_started = true;
    if (script.exitCode() != 0) {
        m_lacking = script.exitCode() == kSkipCode;
        m_problem = QString::fromUtf8(script.readAllStandardError()).trimmed();
        if (m_problem.isEmpty())
            m_problem = QStringLiteral("sway-session exited with %1").arg(script.exitCode());
        return;
    }
    QDir(m_dir.path()).mkdir(QStringLiteral("out"));
    QFile::setPermissions(m_dir.filePath(QStringLiteral("out")), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                              | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::WriteOther
                              | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup
                              | QFileDevice::ExeGroup);
    if (!QFileInfo::exists(kPointer))
        m_problem = QStringLiteral("wlpointer was not built (it needs libwayland-dev)");
}

SwaySession::~SwaySession()
{
    if (m_started)
        QProcess::execute(kScript, {QStringLiteral("stop"), m_dir.path()});
}

QString SwaySession::writableFolder() const
{
    return m_dir.filePath(QStringLiteral("out"));
}

int SwaySession::run(const QStringList &arguments, QByteArray *output, int timeout)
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

void SwaySession::start(QProcess &process, const QStringList &arguments, const QStringList &environment)
{
    QStringList words{QStringLiteral("run"), m_dir.path()};
    if (!environment.isEmpty())
        words << QStringLiteral("env") << environment;
    process.start(kScript, words + arguments);
}

bool SwaySession::pointer(const QSize &extent, const QStringList &steps)
{
    return run(QStringList{kPointer, QString::number(extent.width()), QString::number(extent.height())} + steps) == 0;
}

bool SwaySession::key(const QStringList &wtypeArguments)
{
    // The headless seat has a keyboard only while a virtual one exists: wtype's appears with it,
    // and the focused client needs a moment to take it before the first key.
    return run(QStringList{QStringLiteral("wtype"), QStringLiteral("-s"), QStringLiteral("300")} + wtypeArguments) == 0;
}

bool SwaySession::swaymsg(const QString &command)
{
    return run({QStringLiteral("swaymsg"), command}) == 0;
}

QJsonObject SwaySession::tree()
{
    QByteArray output;
    if (run({QStringLiteral("swaymsg"), QStringLiteral("-t"), QStringLiteral("get_tree"), QStringLiteral("-r")}, &output) != 0)
        return {};
    return QJsonDocument::fromJson(output).object();
}

QString SwaySession::focusedWindowName()
{
    return focusedName(tree());
}

QList<QRect> SwaySession::windowsNamed(const QString &name)
{
    QList<QRect> found;
    collectWindows(tree(), name, found);
    return found;
}

SessionProcess::~SessionProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString SessionProcess::waitForLine(const QString &prefix, int timeout)
{
    QString found;
    (void)QTest::qWaitFor([&] {
        readLines();
        for (qsizetype i = m_consumed; i < m_lines.size(); ++i) {
            if (m_lines[i].startsWith(prefix)) {
                found = m_lines[i];
                m_consumed = i + 1;
                return true;
            }
        }
        return false;
    }, timeout);
    return found;
}

QStringList SessionProcess::lines()
{
    readLines();
    return m_lines;
}

bool SessionProcess::waitForExit(int timeout)
{
    const bool ended = QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, timeout);
    readLines();
    return ended;
}

void SessionProcess::readLines()
{
    m_buffer += m_process.readAllStandardOutput();
    qsizetype newline;
    while ((newline = m_buffer.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_buffer.left(newline));
        m_buffer.remove(0, newline + 1);
    }
}

} // namespace kavelo::test
