/*
 * Keeps the HTTP stack's error code alongside the description handed to Error.
 */
#include "api/NetworkTransportError.h"

namespace kavelo {

NetworkTransportError::NetworkTransportError(QNetworkReply::NetworkError code, const QString &description)
    : Error(description)
    , m_code(code)
{
}

} // namespace kavelo
