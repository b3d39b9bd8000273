/*
 * Builds a separate Secret Service setup inside a temporary folder. The constructor derives an
 * environment whose home, runtime and XDG folders point there. startBus writes a session-bus
 * config, runs dbus-daemon and stores the address it prints in that environment, and
 * startLockedKeyring starts a keyring daemon, stores one item and locks the default collection.
 * m_processes owns each process started; the first failure is kept in m_problem, and after it
 * every later start returns false at once.
 */
#include "support/PrivateSecretService.h"

#include <QDir>
#include <QFile>
#include <QtCore/qtestsupport_core.h>

namespace kavelo::test {

PrivateSecretService::PrivateSecretService()
{
    if (!m_dir.isValid()) {
        m_problem = QStringLiteral("no temporary folder");
        return;
    }
    QDir(m_dir.path()).mkdir(QStringLiteral("run"));
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("HOME"), m_dir.path());
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
    // Keyring files live under the XDG data home: keep them away from the shared test keyring.
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        m_environment.insert(QLatin1String(variable), m_dir.path());
    m_environment.remove(QStringLiteral("DISPLAY")); // no X11 autolaunch of another bus, no prompter
}

PrivateSecretService::~PrivateSecretService()
{
    // Stopped in reverse start order, so the keyring goes before the bus it uses; a process that
    // outlasts terminate by 3 s is killed, and the last wait lets it exit before its QProcess is
    // destroyed.
    for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
        (*it)->terminate();
        if (!(*it)->waitForFinished(3000))
            (*it)->kill();
        (*it)->waitForFinished(1000);
    }
}

void PrivateSecretService::pointAtAMissingBus()
{
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                         QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-bus")));
}

bool PrivateSecretService::startBus()
{
    if (!m_problem.isEmpty())
        return false;
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1").arg(config));
    // The bus listens on a socket named bus in the temporary folder; the config names no service
    // folders, and its policy lets any client send, own any name and eavesdrop.
    file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:path=%1</listen>"
                              "<auth>EXTERNAL</auth><policy context=\"default\">"
                              "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                              "<allow own=\"*\"/></policy></busconfig>")
                   .arg(m_dir.filePath(QStringLiteral("bus")))
                   .toUtf8());
    file.close();
    QProcess *bus = startProcess();
    bus->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                               QStringLiteral("--config-file=") + config});
    if (!bus->waitForStarted())
        return fail(QStringLiteral("dbus-daemon did not start"));
    // With --print-address the daemon writes its address as its first line, which readLine takes
    // and trimmed strips of its line break.
    if (!bus->waitForReadyRead(5000))
        return fail(QStringLiteral("dbus-daemon printed no address within 5 s"));
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(bus->readLine()).trimmed());
    return true;
}

bool PrivateSecretService::startLockedKeyring(const QStringList &storeArguments, const QByteArray &secret)
{
    if (!m_problem.isEmpty())
        return false;
    QProcess *keyring = startProcess();
    keyring->setProcessEnvironment(m_environment);
    keyring->start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!keyring->waitForStarted())
        return fail(QStringLiteral("gnome-keyring-daemon did not start"));
    // With --unlock the daemon reads the keyring password from standard input; closing the channel
    // ends that input.
    keyring->write("probe-password");
    keyring->closeWriteChannel();
    // Stored first, so that the login collection exists before it is locked; the daemon takes a
    // moment to answer.
    const QStringList store = QStringList{QStringLiteral("store")} + storeArguments;
    // qWaitFor keeps retrying the store while it runs the event loop, until it succeeds or 5 s
    // pass.
    if (!QTest::qWaitFor([&] { return runTool(QStringLiteral("secret-tool"), store, secret); }, 5000))
        return fail(QStringLiteral("secret-tool could not store an item within 5 s"));
    // Calls the Secret Service Lock method on the collection behind the default alias; the method
    // takes a list of object paths.
    if (!runTool(QStringLiteral("gdbus"),
                 {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                  QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
                  QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
                  QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                  QStringLiteral("['/org/freedesktop/secrets/aliases/default']")}))
        return fail(QStringLiteral("the keyring could not be locked"));
    return true;
}

bool PrivateSecretService::runTool(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    // A program that cannot start, runs past 10 s, crashes or exits non-zero counts as a failure.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QProcess *PrivateSecretService::startProcess()
{
    // Each QProcess sits behind its own unique_ptr, so the returned pointer stays valid when the
    // vector grows.
    m_processes.push_back(std::make_unique<QProcess>());
    return m_processes.back().get();
}

bool PrivateSecretService::fail(const QString &problem)
{
    // Returns false so that a step can fail in one return statement; the stored problem also stops
    // later steps.
    m_problem = problem;
    return false;
}

} // namespace kavelo::test
