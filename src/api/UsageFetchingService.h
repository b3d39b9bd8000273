#pragma once

#include "api/APIClient.h"
#include "api/DeviceConnector.h"
#include "api/UsageFetcher.h"

#include <memory>

namespace kavelo {

// UsageFetcher over GET /usage with the device token; a 401 is reported, never renewed here.
class UsageFetchingService final : public UsageFetcher, public APIClient
{
public:
    UsageFetchingService(std::shared_ptr<DeviceConnector> deviceConnector, QString backendBaseURL);

    QCoro::Task<UsageResponse> fetchUsage() override;

private:
    const std::shared_ptr<DeviceConnector> m_deviceConnector;
    const QString m_backendBaseURL;
};

} // namespace kavelo
