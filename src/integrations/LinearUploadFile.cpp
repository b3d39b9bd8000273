/*
 * Decodes Linear's upload target. Both URLs are read and checked by a local helper, then comes the
 * required array of headers to send with the PUT, in the order Linear gave them.
 */
#include "integrations/LinearUploadFile.h"

#include "core/DecodingError.h"
#include "core/JsonDecoding.h"

namespace kavelo {

namespace {

// Reads a required string for `key` and parses it with QUrl in strict mode.
QUrl requireUrl(const QJsonObject &object, const QString &key)
{
    const QString text = requireString(object, key);
    QUrl url(text, QUrl::StrictMode);
    // Either an empty string or a URL that strict parsing rejects throws dataCorrupted under the
    // key, quoting the text.
    if (text.isEmpty() || !url.isValid())
        throw DecodingError(DecodingError::Case::dataCorrupted, key,
                            QStringLiteral("\"%1\" is not a valid URL").arg(text));
    return url;
}

} // namespace

LinearUploadFile LinearUploadFile::fromJson(const QJsonObject &object)
{
    LinearUploadFile file;
    file.uploadUrl = requireUrl(object, QStringLiteral("uploadUrl"));
    file.assetUrl = requireUrl(object, QStringLiteral("assetUrl"));
    const QString headersKey = QStringLiteral("headers");
    // A missing or non-array "headers" fails the decoding, while an empty array yields no headers.
    const QJsonArray headers = requireArray(object, headersKey);
    file.headers.reserve(headers.size());
    for (qsizetype i = 0; i < headers.size(); ++i)
        file.headers.append(LinearUploadFileHeader::fromJson(requireObjectElement(headers, i, headersKey)));
    return file;
}

} // namespace kavelo
