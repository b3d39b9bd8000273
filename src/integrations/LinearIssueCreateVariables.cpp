/*
 * Wraps the issue input under "input", which gives the mutation's variables object.
 */
#include "integrations/LinearIssueCreateVariables.h"

namespace kavelo {

QJsonObject LinearIssueCreateVariables::toJson() const
{
    return QJsonObject{{QStringLiteral("input"), input.toJson()}};
}

} // namespace kavelo
