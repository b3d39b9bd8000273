/*
 * Decodes the JSON for a newly created issue into its identifier, title and URL. It rejects a URL
 * string that is empty or that strict parsing finds invalid.
 */
#include "ai/catalog/LinearCreatedIssue.h"

#include "core/DecodingError.h"
#include "core/JsonDecoding.h"

namespace kavelo {

LinearCreatedIssue LinearCreatedIssue::fromJson(const QJsonObject &object)
{
    LinearCreatedIssue issue;
    issue.identifier = requireString(object, QStringLiteral("identifier"));
    issue.title = requireString(object, QStringLiteral("title"));
    const QString url = requireString(object, QStringLiteral("url"));
    issue.url = QUrl(url, QUrl::StrictMode);
    // Strict mode makes malformed text invalid rather than letting it be repaired. The error names
    // the url key and quotes the raw text.
    if (url.isEmpty() || !issue.url.isValid())
        throw DecodingError(DecodingError::Case::dataCorrupted, QStringLiteral("url"),
                            QStringLiteral("\"%1\" is not a valid URL").arg(url));
    return issue;
}

} // namespace kavelo
