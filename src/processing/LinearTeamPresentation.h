#pragma once

#include "ai/catalog/LinearTeam.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace kavelo {

// How the Linear view models hand teams to QML, which cannot see LinearTeam itself: each team as
// a map {"id", "name", "key"}, its menu entry "name (key)", and the selection as an index.
struct LinearTeamPresentation
{
    static QVariantList teamMaps(const QList<LinearTeam> &teams);
    static QStringList menuLabels(const QList<LinearTeam> &teams);
    // -1 when nothing is selected or the selection is not in the list.
    static int indexOf(const QList<LinearTeam> &teams, const std::optional<LinearTeam> &team);
    // None for an index outside the list (-1 included).
    static std::optional<LinearTeam> teamAt(const QList<LinearTeam> &teams, int index);
};

} // namespace kavelo
