#pragma once

#include "core/Error.h"

namespace kavelo {

// The configured backend address would carry the device token in the clear: plain http is
// accepted only for this machine (loopback), where a local kavelo-server runs.
class BackendAddressError : public Error
{
public:
    enum class Case { insecureBaseURL };

    explicit BackendAddressError(const QString &baseURL);

    Case errorCase() const noexcept { return Case::insecureBaseURL; }
    const QString &baseURL() const noexcept { return m_baseURL; }

private:
    QString m_baseURL;
};

} // namespace kavelo
