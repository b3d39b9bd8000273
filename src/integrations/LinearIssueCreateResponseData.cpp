/*
 * Unwraps the mutation's "data" object: the required "issueCreate" member is decoded as the
 * payload, and if it is missing, decoding fails.
 */
#include "integrations/LinearIssueCreateResponseData.h"

#include "core/JsonDecoding.h"

namespace kavelo {

LinearIssueCreateResponseData LinearIssueCreateResponseData::fromJson(const QJsonObject &object)
{
    return LinearIssueCreateResponseData{
        LinearIssueCreatePayload::fromJson(requireObject(object, QStringLiteral("issueCreate")))};
}

} // namespace kavelo
