#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

namespace kavelo {

// Synchronous access to Secret Service items (gnome-keyring, KWallet) through QtKeychain. Items are
// addressed by (service, key); QtKeychain stores them under the schema "org.qt.keychain" with the
// attributes server=<service> and user=<key>, and text values as their UTF-8 bytes.
// Main thread only. Each call waits for its job in a local event loop (see the .cpp for why).
// A locked keyring is asked to unlock once per process: after a call that left it locked (its
// prompt dismissed or unanswered), every call fails at once with 7 (other error) without a prompt.
class SecretServiceKeychain
{
public:
    // The QtKeychain error code of a finished job: 0 success, 1 entry not found, ... 7 other error.
    // A job that does not finish within the timeout reports 7 (other error).
    using Status = int;

    struct ReadResult
    {
        Status status = 0;
        QByteArray data; // the item's bytes when status is 0
    };

    // As long as D-Bus itself waits for a method reply, so that we never give up on a call the bus
    // would still answer. A locked keyring's unlock prompt can take longer; the call then reports
    // failure while the prompt stays up, and QtKeychain runs the queued jobs once it is answered.
    static constexpr std::chrono::milliseconds defaultTimeout = std::chrono::seconds(25);

    explicit SecretServiceKeychain(QString serviceName, std::chrono::milliseconds timeout = defaultTimeout);

    const QString &serviceName() const { return m_serviceName; }

    // Whether this process stopped asking a locked keyring (see above).
    static bool unlockWasDeclined();

    Status writeText(const QString &key, const QString &value);
    ReadResult read(const QString &key);
    Status remove(const QString &key);

private:
    QString m_serviceName;
    std::chrono::milliseconds m_timeout;
};

} // namespace kavelo
