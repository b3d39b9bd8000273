/*
 * Decodes an issue from JSON, requiring title and description as strings; title is checked first,
 * so its error is the one reported.
 */
#include "ai/catalog/ExtractedIssue.h"

#include "core/JsonDecoding.h"

namespace kavelo {

ExtractedIssue ExtractedIssue::fromJson(const QJsonObject &object)
{
    ExtractedIssue issue;
    issue.title = requireString(object, QStringLiteral("title"));
    issue.description = requireString(object, QStringLiteral("description"));
    return issue;
}

} // namespace kavelo
