/*
 * Builds the IssueCreateInput object from the three fields as strings; LinearIssueCreateVariables
 * nests it under "input".
 */
#include "integrations/LinearIssueCreateInput.h"

namespace kavelo {

QJsonObject LinearIssueCreateInput::toJson() const
{
    return QJsonObject{
        {QStringLiteral("teamId"), teamId},
        {QStringLiteral("title"), title},
        {QStringLiteral("description"), description},
    };
}

} // namespace kavelo
