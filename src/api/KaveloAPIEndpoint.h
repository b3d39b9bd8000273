#pragma once

#include "api/APIEndpoint.h"
#include "api/DeviceRegistrationRequest.h"
#include "api/OpenAIChatCompletionPayload.h"

#include <variant>

namespace kavelo {

// The backend's three endpoints. Every request carries "Content-Type: application/json" (also the
// body-less GET); the two authorized ones add "Authorization: Bearer <token>".
class KaveloAPIEndpoint final : public APIEndpoint
{
public:
    enum class Case { registerDevice, chatCompletion, usage };

    // Each throws BackendAddressError when `baseURL` would send the token in the clear.
    static KaveloAPIEndpoint registerDevice(QString baseURL, DeviceRegistrationRequest request);
    static KaveloAPIEndpoint chatCompletion(QString baseURL, OpenAIChatCompletionPayload payload, QString deviceToken);
    static KaveloAPIEndpoint usage(QString baseURL, QString deviceToken);

    Case endpointCase() const { return static_cast<Case>(m_value.index()); }

    QString baseURL() const override { return m_baseURL; }
    QString path() const override;
    QByteArray method() const override;
    HTTPHeaders headers() const override;
    std::optional<QByteArray> body() const override;
    // A completion's text with its envelope is a few hundred kilobytes at most; a token or the
    // month's figures are a few dozen bytes.
    qint64 maximumResponseBytes() const override;

private:
    struct Register
    {
        DeviceRegistrationRequest request;
    };
    struct ChatCompletion
    {
        OpenAIChatCompletionPayload payload;
        QString deviceToken;
    };
    struct Usage
    {
        QString deviceToken;
    };
    using Value = std::variant<Register, ChatCompletion, Usage>;

    KaveloAPIEndpoint(QString baseURL, Value value);

    QString m_baseURL;
    Value m_value;
};

} // namespace kavelo
