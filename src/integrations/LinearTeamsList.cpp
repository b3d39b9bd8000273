/*
 * Decodes the teams connection's required "nodes" array into teams and keeps Linear's order.
 */
#include "integrations/LinearTeamsList.h"

#include "core/JsonDecoding.h"

namespace kavelo {

LinearTeamsList LinearTeamsList::fromJson(const QJsonObject &object)
{
    const QString key = QStringLiteral("nodes");
    const QJsonArray nodes = requireArray(object, key);
    LinearTeamsList list;
    list.nodes.reserve(nodes.size());
    // Each element must be an object, so one bad element fails the whole list.
    for (qsizetype i = 0; i < nodes.size(); ++i)
        list.nodes.append(LinearTeam::fromJson(requireObjectElement(nodes, i, key)));
    return list;
}

} // namespace kavelo
