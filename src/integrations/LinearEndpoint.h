#pragma once

#include "api/APIEndpoint.h"

namespace kavelo {

// Linear's GraphQL endpoint: every call is a POST of a GraphQL envelope to /graphql, authenticated
// by the user's personal API key.
class LinearEndpoint final : public APIEndpoint
{
public:
    enum class Case { graphQL };

    // `body` is the encoded GraphQL envelope; `apiKey` goes into "Authorization" exactly as given.
    static LinearEndpoint graphQL(QByteArray body, QString apiKey);

    // The fixed address of Linear's API, set at build time; KAVELO_LINEAR_API_URL in the
    // environment replaces it so tests can point the client at a loopback fake.
    static QString apiBaseURL();

    Case endpointCase() const noexcept { return m_case; }

    QString baseURL() const override;
    QString path() const override;
    QByteArray method() const override;
    HTTPHeaders headers() const override;
    std::optional<QByteArray> body() const override;

private:
    LinearEndpoint(Case endpointCase, QByteArray body, QString apiKey);

    Case m_case;
    QByteArray m_body;
    QString m_apiKey;
};

} // namespace kavelo
