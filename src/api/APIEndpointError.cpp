#include "api/APIEndpointError.h"

namespace kavelo {

APIEndpointError::APIEndpointError(Case errorCase, QString description, QString url)
    : Error(std::move(description))
    , m_case(errorCase)
    , m_url(std::move(url))
{
}

APIEndpointError APIEndpointError::invalidRequestUrl(const QString &url)
{
    return APIEndpointError(Case::invalidRequestUrl, QStringLiteral("Invalid request URL: ") + url, url);
}

APIEndpointError APIEndpointError::baseUrlIsMissing()
{
    return APIEndpointError(Case::baseUrlIsMissing, QStringLiteral("Base URL is missing."), {});
}

} // namespace kavelo
