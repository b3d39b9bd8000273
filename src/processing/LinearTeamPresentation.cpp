/*
 * Converts a team list into the map, label and index forms that QML binds to; each function
 * depends only on its arguments.
 */
#include "processing/LinearTeamPresentation.h"

#include <QVariantMap>

namespace kavelo {

QVariantList LinearTeamPresentation::teamMaps(const QList<LinearTeam> &teams)
{
    QVariantList maps;
    maps.reserve(teams.size());
    for (const LinearTeam &team : teams) {
        maps.append(QVariantMap{
            {QStringLiteral("id"), team.id},
            {QStringLiteral("name"), team.name},
            {QStringLiteral("key"), team.key},
        });
    }
    return maps;
}

QStringList LinearTeamPresentation::menuLabels(const QList<LinearTeam> &teams)
{
    QStringList labels;
    labels.reserve(teams.size());
    for (const LinearTeam &team : teams)
        labels.append(team.name + QStringLiteral(" (") + team.key + QLatin1Char(')'));
    return labels;
}

int LinearTeamPresentation::indexOf(const QList<LinearTeam> &teams, const std::optional<LinearTeam> &team)
{
    if (!team)
        return -1;
    // Found through LinearTeam's operator==; QList gives -1 when nothing matches, and the
    // size-type result is narrowed to int.
    return int(teams.indexOf(*team));
}

std::optional<LinearTeam> LinearTeamPresentation::teamAt(const QList<LinearTeam> &teams, int index)
{
    // Covers -1 from a cleared menu and any index past the end of the list.
    if (index < 0 || index >= teams.size())
        return std::nullopt;
    return teams.at(index);
}

} // namespace kavelo
