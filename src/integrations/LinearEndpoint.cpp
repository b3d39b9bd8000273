/*
 * Describes every Linear GraphQL call: a POST of the given envelope to /graphql at the build-time
 * address, or at the address in the environment variable of the same name when that is set. The
 * API key goes in as the raw Authorization header.
 */
#include "integrations/LinearEndpoint.h"

#ifndef KAVELO_LINEAR_API_URL
#error "KAVELO_LINEAR_API_URL must be defined by the build"
#endif

namespace kavelo {

LinearEndpoint::LinearEndpoint(Case endpointCase, QByteArray body, QString apiKey)
    : m_case(endpointCase)
    , m_body(std::move(body))
    , m_apiKey(std::move(apiKey))
{
}

LinearEndpoint LinearEndpoint::graphQL(QByteArray body, QString apiKey)
{
    return LinearEndpoint(Case::graphQL, std::move(body), std::move(apiKey));
}

QString LinearEndpoint::apiBaseURL()
{
    const QString overridden = qEnvironmentVariable("KAVELO_LINEAR_API_URL");
    // An empty or unset variable falls back to the compiled-in address.
    if (!overridden.isEmpty())
        return overridden;
    return QStringLiteral(KAVELO_LINEAR_API_URL);
}

QString LinearEndpoint::baseURL() const
{
    return apiBaseURL();
}

QString LinearEndpoint::path() const
{
    return QStringLiteral("/graphql");
}

QByteArray LinearEndpoint::method() const
{
    return "POST";
}

HTTPHeaders LinearEndpoint::headers() const
{
    // Personal API keys go in as they are: Linear rejects a "Bearer" scheme word in front of them.
    return {
        {"Content-Type", "application/json"},
        {"Authorization", m_apiKey.toUtf8()},
    };
}

std::optional<QByteArray> LinearEndpoint::body() const
{
    // Always returns a body, even when the envelope is empty.
    return m_body;
}

} // namespace kavelo
