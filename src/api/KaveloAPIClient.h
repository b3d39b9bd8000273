#pragma once

#include "api/APIClient.h"
#include "api/DeviceConnector.h"
#include "api/OpenAIChatCompletionPayload.h"
#include "api/OpenAIChatCompletionResponse.h"

#include <memory>

namespace kavelo {

// The backend client every AI service owns one of. Attaches the device token to chat completions
// and, when the backend answers 401, renews the token once and repeats the request once. Main
// thread; keeps no state beyond its device connector.
class KaveloAPIClient final : public APIClient
{
public:
    KaveloAPIClient(std::shared_ptr<DeviceConnector> deviceConnector, QString backendBaseURL);

    DeviceConnector &deviceConnector() const { return *m_deviceConnector; }
    const QString &backendBaseURL() const { return m_backendBaseURL; }

    // Fails with APIEndpointError, APIClientError, NetworkTransportError, DecodingError or
    // BackendAddressError, unchanged.
    QCoro::Task<OpenAIChatCompletionResponse> sendChatCompletion(OpenAIChatCompletionPayload payload);

private:
    const std::shared_ptr<DeviceConnector> m_deviceConnector;
    const QString m_backendBaseURL;
};

} // namespace kavelo
