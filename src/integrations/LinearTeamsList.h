#pragma once

#include "ai/catalog/LinearTeam.h"

#include <QList>

namespace kavelo {

// {"nodes": [team, ...]} in the order Linear lists them.
struct LinearTeamsList
{
    QList<LinearTeam> nodes;

    static LinearTeamsList fromJson(const QJsonObject &object);
};

} // namespace kavelo
