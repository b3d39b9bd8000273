#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace kavelo {

// Holds this machine's device token for the backend: registers lazily when none is stored and
// renews it when the backend no longer accepts it. Main thread; every operation may fail with
// APIEndpointError, APIClientError, NetworkTransportError or DecodingError from the registration.
class DeviceConnector
{
public:
    virtual ~DeviceConnector() = default;

    // The stored token (an empty stored string counts as a token); registers when none is stored.
    virtual QCoro::Task<QString> currentDeviceToken() = 0;
    // Deletes the stored token, then registers anew.
    virtual QCoro::Task<QString> renewDeviceToken() = 0;
    // The device's public identifier: the first non-empty "."-separated piece of the token, or the
    // empty string when there is none.
    virtual QCoro::Task<QString> deviceIdentifier() = 0;
};

} // namespace kavelo
