/*
 * Resolves the backend address from the environment or the build-time default, and refuses plain
 * http to any host other than this machine.
 */
#include "api/BackendBaseURL.h"

#include "api/BackendAddressError.h"

#include <QHostAddress>
#include <QUrl>

namespace kavelo {

QString kaveloBackendBaseURL()
{
    QString address = qEnvironmentVariable("KAVELO_BACKEND_URL");
    if (address.isEmpty())
        address = QStringLiteral(KAVELO_BACKEND_URL);
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

void requireSecureBackendBaseURL(const QString &baseURL)
{
    const QUrl url(baseURL, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return; // not an address at all: the endpoint layer reports baseUrlIsMissing
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return;
    // A host name is not a literal IP address, so it gives a null QHostAddress and is rejected,
    // even if the name resolves to loopback.
    const QHostAddress address(host);
    if (!address.isNull() && address.isLoopback())
        return;
    throw BackendAddressError(baseURL);
}

} // namespace kavelo
