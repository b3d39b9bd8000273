#pragma once

#include "core/Error.h"

namespace kavelo {

// A request that could not be built; nothing was sent.
class APIEndpointError : public Error
{
public:
    enum class Case { invalidRequestUrl, baseUrlIsMissing };

    static APIEndpointError invalidRequestUrl(const QString &url);
    static APIEndpointError baseUrlIsMissing();

    Case errorCase() const noexcept { return m_case; }
    // The URL formed from base and path, for invalidRequestUrl.
    const QString &url() const noexcept { return m_url; }

private:
    APIEndpointError(Case errorCase, QString description, QString url);

    Case m_case;
    QString m_url;
};

} // namespace kavelo
