#include "api/DeviceConnectionService.h"

#include "api/DeviceRegistrationResponse.h"
#include "api/HardwareIdentifier.h"
#include "api/KaveloAPIEndpoint.h"

namespace kavelo {

DeviceConnectionService::DeviceConnectionService(QString deviceTokenKey, std::shared_ptr<KeychainStore> keychainStore,
                                                 QString backendBaseURL, HardwareIdentifierSource hardwareIdentifier)
    : m_deviceTokenKey(std::move(deviceTokenKey))
    , m_keychainStore(std::move(keychainStore))
    , m_backendBaseURL(std::move(backendBaseURL))
    , m_hardwareIdentifier(std::move(hardwareIdentifier))
{
}

DeviceConnectionService::DeviceConnectionService(QString deviceTokenKey, std::shared_ptr<KeychainStore> keychainStore,
                                                 QString backendBaseURL)
    : DeviceConnectionService(std::move(deviceTokenKey), std::move(keychainStore), std::move(backendBaseURL),
                              &machineHardwareIdentifier)
{
}

QCoro::Task<QString> DeviceConnectionService::currentDeviceToken()
{
    // A copy: QCoro's co_return moves from any non-const lvalue it is given, the member included.
    if (m_deviceToken)
        co_return QString(*m_deviceToken);
    if (std::optional<QString> stored = m_keychainStore->readValue(m_deviceTokenKey)) {
        m_deviceToken = stored;
        co_return *stored;
    }
    co_return co_await registerDevice();
}

QCoro::Task<QString> DeviceConnectionService::renewDeviceToken()
{
    m_deviceToken.reset();
    m_keychainStore->deleteValue(m_deviceTokenKey);
    co_return co_await registerDevice();
}

QCoro::Task<QString> DeviceConnectionService::deviceIdentifier()
{
    const QString token = co_await currentDeviceToken();
    co_return deviceIdentifier(token);
}

QString DeviceConnectionService::deviceIdentifier(const QString &deviceToken)
{
    const QStringList pieces = deviceToken.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.constFirst();
}

QCoro::Task<QString> DeviceConnectionService::registerDevice()
{
    // The endpoint lives in this frame for the whole exchange.
    const KaveloAPIEndpoint endpoint =
        KaveloAPIEndpoint::registerDevice(m_backendBaseURL, DeviceRegistrationRequest{m_hardwareIdentifier()});
    const DeviceRegistrationResponse response = co_await send<DeviceRegistrationResponse>(endpoint);
    // Held in memory first: when the keychain cannot keep it (a locked keyring whose prompt was
    // dismissed), it still serves every call until the process ends, without registering again.
    m_deviceToken = response.deviceToken;
    m_keychainStore->saveValue(response.deviceToken, m_deviceTokenKey);
    co_return response.deviceToken;
}

} // namespace kavelo
