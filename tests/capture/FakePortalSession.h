#pragma once

#include "support/WatchedProcess.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kavelo::test {

// A private session bus for one test executable: started before anything touches QtDBus, its
// address exported as DBUS_SESSION_BUS_ADDRESS (for this process and every child), stopped when the
// object goes away.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();

    bool isRunning() const { return !m_address.isEmpty(); }
    const QString &address() const { return m_address; }
    QString error() const { return m_error; }

private:
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};

// One kavelo_fake_portal on the session bus, scripted line by line (see FakePortal.cpp).
class FakePortalProcess
{
public:
    explicit FakePortalProcess(const QStringList &flags = {});
    ~FakePortalProcess();

    // Whether it owns org.freedesktop.portal.Desktop (it reported "ready").
    bool isReady() const { return m_ready; }
    // Sends one command and waits for its "ok"; false (with the fake's answer) otherwise.
    bool command(const QString &line, QString *answer = nullptr);
    // Waits for the next event line starting with `prefix` after those already consumed; empty
    // when none came within `timeout` ms.
    QString waitForEvent(const QString &prefix, int timeout = 5000);
    QStringList events();

private:
    WatchedProcess m_fake;
    bool m_ready = false;
};

} // namespace kavelo::test
