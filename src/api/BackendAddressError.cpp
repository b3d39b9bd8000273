#include "api/BackendAddressError.h"

namespace kavelo {

BackendAddressError::BackendAddressError(const QString &baseURL)
    : Error(QStringLiteral("The backend address %1 is not allowed: the device token is sent only over "
                           "HTTPS, or over plain HTTP to this computer.").arg(baseURL))
    , m_baseURL(baseURL)
{
}

} // namespace kavelo
