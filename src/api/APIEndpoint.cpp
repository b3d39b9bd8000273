/*
 * Builds a ready-to-send request from an endpoint's virtual properties. It checks that the base is
 * an absolute URL with a host, joins base and path with exactly one slash, and adds any query
 * items. It then sets the transfer timeout and headers and packs the method, body and response
 * size limit.
 */
#include "api/APIEndpoint.h"

#include "api/APIEndpointError.h"

#include <QUrl>
#include <QUrlQuery>

namespace kavelo {

std::chrono::milliseconds APIEndpoint::requestTimeout()
{
    bool ok = false;
    const int overridden = qEnvironmentVariableIntValue("KAVELO_REQUEST_TIMEOUT_MS", &ok);
    // A missing, non-numeric, zero or negative override falls back to 60 000 ms;
    // KAVELO_REQUEST_TIMEOUT_MS=500 gives 500 ms.
    return std::chrono::milliseconds(ok && overridden > 0 ? overridden : requestTimeoutMilliseconds);
}

HTTPRequest APIEndpoint::makeRequest() const
{
    const QUrl base(baseURL(), QUrl::StrictMode);
    if (!base.isValid() || base.isRelative() || base.host().isEmpty())
        throw APIEndpointError::baseUrlIsMissing();

    // Append the path as a path component: exactly one "/" between base and path.
    QString endpointText = base.toString(QUrl::FullyEncoded);
    const QString endpointPath = path();
    if (endpointText.endsWith(QLatin1Char('/')) && endpointPath.startsWith(QLatin1Char('/')))
        endpointText.chop(1);
    else if (!endpointText.endsWith(QLatin1Char('/')) && !endpointPath.startsWith(QLatin1Char('/')) && !endpointPath.isEmpty())
        endpointText += QLatin1Char('/');
    endpointText += endpointPath;

    QUrl url(endpointText, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        throw APIEndpointError::invalidRequestUrl(endpointText);
    if (const auto items = queryItems()) {
        QUrlQuery query;
        query.setQueryItems(*items);
        url.setQuery(query);
        if (!url.isValid())
            throw APIEndpointError::invalidRequestUrl(endpointText);
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(int(requestTimeout().count()));
    for (const auto &[name, value] : headers())
        request.setRawHeader(name, value);
    return HTTPRequest{request, method(), body(), maximumResponseBytes()};
}

} // namespace kavelo
