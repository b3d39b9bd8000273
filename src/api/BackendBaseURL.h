#pragma once

#include <QString>

namespace kavelo {

// The backend's base address: KAVELO_BACKEND_URL from the environment when set and not empty,
// otherwise the address chosen when the application was built. A trailing "/" is dropped.
QString kaveloBackendBaseURL();

// Throws BackendAddressError for a plain-http address whose host is not loopback, so that a device
// token never travels unencrypted. Anything that is not an absolute URL is left to the endpoint
// layer (it fails with baseUrlIsMissing).
void requireSecureBackendBaseURL(const QString &baseURL);

} // namespace kavelo
