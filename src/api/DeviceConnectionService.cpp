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
    if (std::optional<QString> stored = m_keychainStore->readValue(m_deviceTokenKey))
        co_return *stored;
    co_return co_await registerDevice();
}

QCoro::Task<QString> DeviceConnectionService::renewDeviceToken()
{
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
    // A failed save is logged by the store; the token still serves this call.
    m_keychainStore->saveValue(response.deviceToken, m_deviceTokenKey);
    co_return response.deviceToken;
}

} // namespace kavelo
