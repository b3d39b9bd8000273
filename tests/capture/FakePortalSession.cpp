/*
 * Runs a private dbus-daemon whose address is exported to the environment, and drives a fake
 * portal helper by writing command lines to its stdin and reading its stdout lines through a
 * WatchedProcess. Because QProcess children inherit the environment, the bus object must be
 * constructed before the fake starts, or the fake joins another bus. The fake's replies ("ok" or
 * "error ...") and its event lines share one output stream.
 */
#include "capture/FakePortalSession.h"

namespace kavelo::test {

namespace {

const QString kFakePortal = QStringLiteral(KAVELO_BINARY_DIR "/tests/capture/kavelo_fake_portal");

} // namespace

PrivateSessionBus::PrivateSessionBus()
{
    // --nofork keeps the daemon a direct child that this QProcess can stop, and --print-address
    // writes the bus address on stdout.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                    QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(5000)) {
        m_error = m_daemon.errorString();
        return;
    }
    QByteArray line;
    // The address can arrive in several reads, so output is gathered until a newline appears or 5
    // s pass with nothing new.
    while (!line.contains('\n') && m_daemon.waitForReadyRead(5000))
        line += m_daemon.readAllStandardOutput();
    m_address = QString::fromUtf8(line).trimmed();
    // An empty address leaves isRunning() false, and the daemon's stderr becomes the error text.
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(m_daemon.readAllStandardError());
        return;
    }
    // Later QtDBus connections and every child started afterwards use this bus.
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
    // stderr goes straight to the test's stderr, so stdout carries only protocol lines.
    m_fake.process().setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_fake.process().start(kFakePortal, flags);
    // Ready only if a "ready" line arrives within the default 5000 ms.
    m_ready = !waitForEvent(QStringLiteral("ready")).isEmpty();
}

FakePortalProcess::~FakePortalProcess()
{
    // It quits at the end of its input; the watched process stops it if it does not.
    if (m_fake.process().state() != QProcess::NotRunning) {
        m_fake.process().closeWriteChannel();
        m_fake.process().waitForFinished(3000);
    }
}

bool FakePortalProcess::command(const QString &line, QString *answer)
{
    m_fake.process().write(line.toUtf8() + '\n');
    // Only "ok" or an "error ..." line ends the wait, so event lines printed meanwhile do not
    // count as the reply.
    const QString reply = m_fake.takeLine([](const QString &seen) { return seen == u"ok" || seen.startsWith(u"error "); }, 5000);
    if (answer)
        *answer = reply;
    return reply == u"ok";
}

QString FakePortalProcess::waitForEvent(const QString &prefix, int timeout)
{
    return m_fake.waitForLine(prefix, timeout);
}

QStringList FakePortalProcess::events()
{
    return m_fake.lines();
}

} // namespace kavelo::test
