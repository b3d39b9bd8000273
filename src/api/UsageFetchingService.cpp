/*
 * Fetches the month's usage by asking the connector for the device token, building the GET /usage
 * endpoint with it, and sending that endpoint.
 */
#include "api/UsageFetchingService.h"

#include "api/KaveloAPIEndpoint.h"

namespace kavelo {

UsageFetchingService::UsageFetchingService(std::shared_ptr<DeviceConnector> deviceConnector, QString backendBaseURL)
    : m_deviceConnector(std::move(deviceConnector))
    , m_backendBaseURL(std::move(backendBaseURL))
{
}

QCoro::Task<UsageResponse> UsageFetchingService::fetchUsage()
{
    // The local copy keeps the connector alive while its token call is being awaited.
    const std::shared_ptr<DeviceConnector> connector = m_deviceConnector;
    const QString token = co_await connector->currentDeviceToken();
    const KaveloAPIEndpoint endpoint = KaveloAPIEndpoint::usage(m_backendBaseURL, token);
    // The request is only sent once a token has been obtained.
    co_return co_await send<UsageResponse>(endpoint);
}

} // namespace kavelo
