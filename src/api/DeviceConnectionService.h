#pragma once

#include "api/APIClient.h"
#include "api/DeviceConnector.h"
#include "core/KeychainStore.h"

#include <functional>
#include <memory>
#include <optional>

namespace kavelo {

// DeviceConnector over the secure store: the token lives in the keychain item `deviceTokenKey`
// (every instance with the same store finds the same token; instances share nothing else and do not
// coordinate). Registration sends the hardware identifier to POST /register. Once read or
// registered, the token is kept in memory: the keychain is not asked again until it is renewed.
// Main thread.
class DeviceConnectionService final : public DeviceConnector, public APIClient
{
public:
    // The identifier sent on registration; computed afresh for every registration.
    using HardwareIdentifierSource = std::function<QString()>;

    DeviceConnectionService(QString deviceTokenKey, std::shared_ptr<KeychainStore> keychainStore,
                            QString backendBaseURL, HardwareIdentifierSource hardwareIdentifier);
    // The machine's own hardware identifier.
    DeviceConnectionService(QString deviceTokenKey, std::shared_ptr<KeychainStore> keychainStore,
                            QString backendBaseURL);

    const QString &deviceTokenKey() const { return m_deviceTokenKey; }
    const QString &backendBaseURL() const { return m_backendBaseURL; }

    QCoro::Task<QString> currentDeviceToken() override;
    QCoro::Task<QString> renewDeviceToken() override;
    QCoro::Task<QString> deviceIdentifier() override;

    // The public part of a token: its first non-empty "."-separated piece, or "".
    static QString deviceIdentifier(const QString &deviceToken);

private:
    QCoro::Task<QString> registerDevice();

    const QString m_deviceTokenKey;
    const std::shared_ptr<KeychainStore> m_keychainStore;
    const QString m_backendBaseURL;
    const HardwareIdentifierSource m_hardwareIdentifier;
    std::optional<QString> m_deviceToken;
};

} // namespace kavelo
