/*
 * Builds the two errors for a request that could not be built, each with a translated description.
 * Only invalidRequestUrl records the offending URL; baseUrlIsMissing stores an empty one.
 */
#include "api/APIEndpointError.h"

#include <QCoreApplication>

namespace kavelo {

APIEndpointError::APIEndpointError(Case errorCase, QString description, QString url)
    : Error(std::move(description))
    , m_case(errorCase)
    , m_url(std::move(url))
{
}

APIEndpointError APIEndpointError::invalidRequestUrl(const QString &url)
{
    // The URL goes both into the text and into url(), so callers can read it without parsing the
    // message.
    return APIEndpointError(Case::invalidRequestUrl, QCoreApplication::translate("kavelo::APIEndpointError", "Invalid request URL: %1").arg(url), url);
}

APIEndpointError APIEndpointError::baseUrlIsMissing()
{
    return APIEndpointError(Case::baseUrlIsMissing, QCoreApplication::translate("kavelo::APIEndpointError", "Base URL is missing."), {});
}

} // namespace kavelo
