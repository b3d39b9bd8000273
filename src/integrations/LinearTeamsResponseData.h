#pragma once

#include "integrations/LinearTeamsList.h"

namespace kavelo {

// The "data" of the team-list query: {"teams": {"nodes": [...]}}.
struct LinearTeamsResponseData
{
    LinearTeamsList teams;

    static LinearTeamsResponseData fromJson(const QJsonObject &object);
};

} // namespace kavelo
