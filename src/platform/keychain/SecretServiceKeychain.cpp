#include "platform/keychain/SecretServiceKeychain.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace kavelo {

namespace {

// Set once a call found the keyring locked and it stayed locked: its unlock prompt was dismissed or
// left unanswered. Until the process ends, no call asks again (each would raise another prompt).
bool unlockDeclined = false;

// Whether the collection new items go to (and lookups unlock) is locked. A keyring that cannot be
// asked counts as not locked: its calls fail by themselves, without prompting anyone.
bool defaultCollectionIsLocked()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

// QtKeychain jobs are asynchronous (libsecret answers through the GLib main loop that Qt's event
// dispatcher drives), but the keychain store is synchronous by contract: the device connector and
// the Linear store read a secret in the middle of their own work. So each job is run to completion
// in a local event loop. User input is excluded so that no click or key press is handled re-entrantly
// while we wait, and a timeout bounds the wait when a locked keyring shows a prompt nobody answers.
// The job deletes itself when it finishes; if we gave up waiting, the loop (the connection's
// context) is gone by then, so a late finish touches nothing of ours.
SecretServiceKeychain::Status runJob(QKeychain::Job *job, std::chrono::milliseconds timeout,
                                     const std::function<void(QKeychain::Job *)> &onFinished = {})
{
    if (unlockDeclined) {
        delete job;
        return QKeychain::OtherError;
    }
    QEventLoop loop;
    SecretServiceKeychain::Status status = QKeychain::OtherError;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *done) {
        status = done->error();
        if (onFinished)
            onFinished(done);
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->setAutoDelete(true);
    job->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A failure may be a prompt the user dismissed (libsecret then reports an absent item) or one
    // nobody answered; either way the keyring is still locked, and the user has been asked.
    if (status != QKeychain::NoError && defaultCollectionIsLocked())
        unlockDeclined = true;
    return status;
}

} // namespace

bool SecretServiceKeychain::unlockWasDeclined()
{
    return unlockDeclined;
}

SecretServiceKeychain::SecretServiceKeychain(QString serviceName, std::chrono::milliseconds timeout)
    : m_serviceName(std::move(serviceName))
    , m_timeout(timeout)
{
}

SecretServiceKeychain::Status SecretServiceKeychain::writeText(const QString &key, const QString &value)
{
    auto *job = new QKeychain::WritePasswordJob(m_serviceName);
    // Never fall back to a plain file when no keyring answers: a secret is kept in the keyring or
    // not at all.
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    return runJob(job, m_timeout);
}

SecretServiceKeychain::ReadResult SecretServiceKeychain::read(const QString &key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_serviceName);
    job->setInsecureFallback(false);
    job->setKey(key);
    ReadResult result;
    // Raw bytes rather than textData(), so that the caller can tell invalid UTF-8 from a value.
    result.status = runJob(job, m_timeout, [&result](QKeychain::Job *done) {
        result.data = static_cast<QKeychain::ReadPasswordJob *>(done)->binaryData();
    });
    if (result.status != QKeychain::NoError)
        result.data.clear();
    return result;
}

SecretServiceKeychain::Status SecretServiceKeychain::remove(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_serviceName);
    job->setInsecureFallback(false);
    job->setKey(key);
    return runJob(job, m_timeout);
}

} // namespace kavelo
