#pragma once

#include "api/UsageResponse.h"

#include <QCoro/QCoroTask>

namespace kavelo {

// Reads this device's usage of the current month from the backend. Main thread; fails with the
// errors of the endpoint layer and of the device registration. Never renews the token.
class UsageFetcher
{
public:
    virtual ~UsageFetcher() = default;
    virtual QCoro::Task<UsageResponse> fetchUsage() = 0;
};

} // namespace kavelo
