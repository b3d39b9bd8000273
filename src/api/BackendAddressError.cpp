/*
 * Builds the error for a plain-http backend address that is not loopback, putting the rejected
 * address into its translated message and keeping it for baseURL().
 */
#include "api/BackendAddressError.h"

#include <QCoreApplication>

namespace kavelo {

BackendAddressError::BackendAddressError(const QString &baseURL)
    : Error(QCoreApplication::translate("kavelo::BackendAddressError",
                                        "The backend address %1 is not allowed: the device token is sent only "
                                        "over HTTPS, or over plain HTTP to this computer.")
                .arg(baseURL))
    , m_baseURL(baseURL)
{
}

} // namespace kavelo
