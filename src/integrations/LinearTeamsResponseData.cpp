/*
 * Unwraps the team-list query's "data": the required "teams" object is decoded as a
 * LinearTeamsList of its nodes.
 */
#include "integrations/LinearTeamsResponseData.h"

#include "core/JsonDecoding.h"

namespace kavelo {

LinearTeamsResponseData LinearTeamsResponseData::fromJson(const QJsonObject &object)
{
    return LinearTeamsResponseData{LinearTeamsList::fromJson(requireObject(object, QStringLiteral("teams")))};
}

} // namespace kavelo
