#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace kavelo::test {

// A Secret Service world of its own for one test case, so that the shared test keyring is never
// touched: a temporary home and runtime folder (no display, so no autolaunched bus and no
// prompter), a private session bus that activates nothing, and on request a keyring daemon on it.
// The processes it starts are stopped, last first, when it goes, however the case ends. Each step
// says whether it worked; `problem()` says why not.
class PrivateSecretService
{
public:
    PrivateSecretService();
    ~PrivateSecretService();
    PrivateSecretService(const PrivateSecretService &) = delete;
    PrivateSecretService &operator=(const PrivateSecretService &) = delete;

    // The environment a process started in this world gets; add to it freely.
    QProcessEnvironment &environment() { return m_environment; }
    QString folder() const { return m_dir.path(); }
    QString problem() const { return m_problem; }

    // A bus address where nothing listens.
    void pointAtAMissingBus();
    // A private session bus with no service folders: nothing starts on it but what the test starts.
    bool startBus();
    // gnome-keyring-daemon (secrets only) on the bus, holding `storeArguments`' item (secret-tool's
    // `store` arguments, the secret `secret`), then locked: every call needs an unlock prompt.
    bool startLockedKeyring(const QStringList &storeArguments, const QByteArray &secret);

    // Runs `program` in this world and tells whether it ended well (bounded).
    bool runTool(const QString &program, const QStringList &arguments, const QByteArray &input = {});

private:
    QProcess *startProcess();
    bool fail(const QString &problem);

    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QString m_problem;
};

} // namespace kavelo::test
