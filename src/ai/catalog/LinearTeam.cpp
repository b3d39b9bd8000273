/*
 * Converts a team between JSON and its three string fields, and hashes it. toJson writes the same
 * three keys that fromJson requires, so a stored default team reads back unchanged.
 */
#include "ai/catalog/LinearTeam.h"

#include "core/JsonDecoding.h"

#include <QHashFunctions>

namespace kavelo {

LinearTeam LinearTeam::fromJson(const QJsonObject &object)
{
    LinearTeam team;
    team.id = requireString(object, QStringLiteral("id"));
    team.name = requireString(object, QStringLiteral("name"));
    team.key = requireString(object, QStringLiteral("key"));
    return team;
}

QJsonObject LinearTeam::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("key"), key},
    };
}

// Hashes the same three fields that operator== compares, so equal teams hash alike.
size_t qHash(const LinearTeam &team, size_t seed) noexcept
{
    return qHashMulti(seed, team.id, team.name, team.key);
}

} // namespace kavelo
