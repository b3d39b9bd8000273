/*
 * Holds the upload target, headers and file bytes given to the constructor and reports them back
 * unchanged as a PUT endpoint.
 */
#include "integrations/LinearUploadEndpoint.h"

namespace kavelo {

LinearUploadEndpoint::LinearUploadEndpoint(QUrl uploadUrl, HTTPHeaders headers, QByteArray body)
    : m_uploadUrl(std::move(uploadUrl))
    , m_headers(std::move(headers))
    , m_body(std::move(body))
{
}

QString LinearUploadEndpoint::baseURL() const
{
    // The fully encoded form keeps the signed URL's percent-escapes intact instead of decoding
    // them.
    return m_uploadUrl.toString(QUrl::FullyEncoded);
}

QString LinearUploadEndpoint::path() const
{
    // Empty, because the whole target, query included, is already the base URL.
    return {};
}

QByteArray LinearUploadEndpoint::method() const
{
    return "PUT";
}

HTTPHeaders LinearUploadEndpoint::headers() const
{
    return m_headers;
}

std::optional<QByteArray> LinearUploadEndpoint::body() const
{
    return m_body;
}

} // namespace kavelo
