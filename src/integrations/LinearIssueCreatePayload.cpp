/*
 * Decodes Linear's issueCreate answer. "success" is a required boolean, while "issue" may be
 * missing or null, which leaves the optional empty.
 */
#include "integrations/LinearIssueCreatePayload.h"

#include "core/JsonDecoding.h"

namespace kavelo {

LinearIssueCreatePayload LinearIssueCreatePayload::fromJson(const QJsonObject &object)
{
    LinearIssueCreatePayload payload;
    payload.success = requireBool(object, QStringLiteral("success"));
    if (const auto issue = optionalObject(object, QStringLiteral("issue")))
        payload.issue = LinearCreatedIssue::fromJson(*issue);
    return payload;
}

} // namespace kavelo
