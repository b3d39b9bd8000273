/*
 * Describes the backend's three requests, registration, chat completion and usage, as one endpoint
 * type that holds a variant. The factory functions choose the alternative, and the constructor
 * checks the base address before anything else, so an insecure address throws at construction.
 * Path, method, headers, body and the response limit each branch on which request is held.
 */
#include "api/KaveloAPIEndpoint.h"

#include "api/BackendBaseURL.h"

namespace kavelo {

KaveloAPIEndpoint::KaveloAPIEndpoint(QString baseURL, Value value)
    : m_baseURL(std::move(baseURL))
    , m_value(std::move(value))
{
    // Runs on every construction, so no endpoint with an insecure base can reach makeRequest.
    requireSecureBackendBaseURL(m_baseURL);
}

KaveloAPIEndpoint KaveloAPIEndpoint::registerDevice(QString baseURL, DeviceRegistrationRequest request)
{
    return KaveloAPIEndpoint(std::move(baseURL), Register{std::move(request)});
}

KaveloAPIEndpoint KaveloAPIEndpoint::chatCompletion(QString baseURL, OpenAIChatCompletionPayload payload,
                                                    QString deviceToken)
{
    return KaveloAPIEndpoint(std::move(baseURL), ChatCompletion{std::move(payload), std::move(deviceToken)});
}

KaveloAPIEndpoint KaveloAPIEndpoint::usage(QString baseURL, QString deviceToken)
{
    return KaveloAPIEndpoint(std::move(baseURL), Usage{std::move(deviceToken)});
}

QString KaveloAPIEndpoint::path() const
{
    switch (endpointCase()) {
    case Case::registerDevice:
        return QStringLiteral("/register");
    case Case::chatCompletion:
        return QStringLiteral("/assist");
    case Case::usage:
        return QStringLiteral("/usage");
    }
    return {};
}

QByteArray KaveloAPIEndpoint::method() const
{
    return endpointCase() == Case::usage ? QByteArrayLiteral("GET") : QByteArrayLiteral("POST");
}

HTTPHeaders KaveloAPIEndpoint::headers() const
{
    // Content-Type is sent on all three requests, including the bodiless GET. Only chat and usage
    // carry a bearer token; registration has none yet.
    HTTPHeaders fields{{"Content-Type", "application/json"}};
    const QString *token = nullptr;
    if (const auto *chat = std::get_if<ChatCompletion>(&m_value))
        token = &chat->deviceToken;
    else if (const auto *usage = std::get_if<Usage>(&m_value))
        token = &usage->deviceToken;
    if (token)
        fields.append({"Authorization", "Bearer " + token->toUtf8()});
    return fields;
}

std::optional<QByteArray> KaveloAPIEndpoint::body() const
{
    if (const auto *registration = std::get_if<Register>(&m_value))
        return registration->request.encoded();
    if (const auto *chat = std::get_if<ChatCompletion>(&m_value))
        return chat->payload.encoded();
    return std::nullopt;
}

qint64 KaveloAPIEndpoint::maximumResponseBytes() const
{
    // Chat answers may reach 4 MiB; registration and usage answers are capped at 64 KiB.
    return endpointCase() == Case::chatCompletion ? 4 * 1024 * 1024 : 64 * 1024;
}

} // namespace kavelo
