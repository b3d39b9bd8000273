#include "capture/FakePortalSession.h"

#include <QTest>

namespace kavelo::test {

namespace {

const QString kFakePortal = QStringLiteral(KAVELO_BINARY_DIR "/tests/capture/kavelo_fake_portal");

} // namespace

PrivateSessionBus::PrivateSessionBus()
{
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                    QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(5000)) {
        m_error = m_daemon.errorString();
        return;
    }
    QByteArray line;
    while (!line.contains('\n') && m_daemon.waitForReadyRead(5000))
        line += m_daemon.readAllStandardOutput();
    m_address = QString::fromUtf8(line).trimmed();
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(m_daemon.readAllStandardError());
        return;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }
}

FakePortalProcess::FakePortalProcess(const QStringList &flags)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(kFakePortal, flags);
    m_ready = !waitForEvent(QStringLiteral("ready")).isEmpty();
}

FakePortalProcess::~FakePortalProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel(); // it quits at the end of its input
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool FakePortalProcess::command(const QString &line, QString *answer)
{
    m_process.write(line.toUtf8() + '\n');
    QString reply;
    (void)QTest::qWaitFor([&] {
        readLines();
        for (qsizetype i = m_consumed; i < m_lines.size(); ++i) {
            if (m_lines[i] == u"ok" || m_lines[i].startsWith(u"error ")) {
                reply = m_lines.takeAt(i);
                return true;
            }
        }
        return false;
    }, 5000);
    if (answer)
        *answer = reply;
    return reply == u"ok";
}

QString FakePortalProcess::waitForEvent(const QString &prefix, int timeout)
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

QStringList FakePortalProcess::events()
{
    readLines();
    return m_lines;
}

void FakePortalProcess::readLines()
{
    m_buffer += m_process.readAllStandardOutput();
    qsizetype newline;
    while ((newline = m_buffer.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_buffer.left(newline));
        m_buffer.remove(0, newline + 1);
    }
}

} // namespace kavelo::test
