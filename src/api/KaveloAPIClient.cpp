#include "api/KaveloAPIClient.h"

#include "api/APIClientError.h"
#include "api/KaveloAPIEndpoint.h"

namespace kavelo {

KaveloAPIClient::KaveloAPIClient(std::shared_ptr<DeviceConnector> deviceConnector, QString backendBaseURL)
    : m_deviceConnector(std::move(deviceConnector))
    , m_backendBaseURL(std::move(backendBaseURL))
{
}

QCoro::Task<OpenAIChatCompletionResponse> KaveloAPIClient::sendChatCompletion(OpenAIChatCompletionPayload payload)
{
    // Keep the collaborator alive for the whole exchange, whatever happens to this client.
    const std::shared_ptr<DeviceConnector> connector = m_deviceConnector;
    const QString token = co_await connector->currentDeviceToken();
    bool renew = false;
    try {
        const KaveloAPIEndpoint endpoint = KaveloAPIEndpoint::chatCompletion(m_backendBaseURL, payload, token);
        co_return co_await send<OpenAIChatCompletionResponse>(endpoint);
    } catch (const APIClientError &error) {
        if (error.errorCase() != APIClientError::Case::unauthorized)
            throw;
        renew = true;
    }
    Q_ASSERT(renew);
    // The backend no longer knows the token: replace it and repeat once, never more.
    const QString renewedToken = co_await connector->renewDeviceToken();
    const KaveloAPIEndpoint retry = KaveloAPIEndpoint::chatCompletion(m_backendBaseURL, std::move(payload), renewedToken);
    co_return co_await send<OpenAIChatCompletionResponse>(retry);
}

} // namespace kavelo
