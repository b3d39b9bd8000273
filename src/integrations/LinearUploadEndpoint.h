#pragma once

#include "api/APIEndpoint.h"

#include <QUrl>

namespace kavelo {

// The PUT of a file to the upload target Linear handed out. The target is a complete signed URL,
// so it is the base and the path is empty; the headers are exactly the ones given (no API key).
class LinearUploadEndpoint final : public APIEndpoint
{
public:
    LinearUploadEndpoint(QUrl uploadUrl, HTTPHeaders headers, QByteArray body);

    QString baseURL() const override;
    QString path() const override;
    QByteArray method() const override;
    HTTPHeaders headers() const override;
    std::optional<QByteArray> body() const override;
    // The storage's answer to a PUT is read for its status only.
    qint64 maximumResponseBytes() const override { return 64 * 1024; }

private:
    QUrl m_uploadUrl;
    HTTPHeaders m_headers;
    QByteArray m_body;
};

} // namespace kavelo
