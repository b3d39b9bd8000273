#pragma once

#include "core/Error.h"

#include <QNetworkReply>

namespace kavelo {

// The HTTP stack could not complete an exchange: no connection, a timeout, a TLS failure or a
// cancellation. Carries the stack's own error code so callers can tell a timeout from a refusal.
class NetworkTransportError : public Error
{
public:
    NetworkTransportError(QNetworkReply::NetworkError code, const QString &description);

    QNetworkReply::NetworkError networkError() const noexcept { return m_code; }

private:
    QNetworkReply::NetworkError m_code;
};

} // namespace kavelo
