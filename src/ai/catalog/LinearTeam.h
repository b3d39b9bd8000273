#pragma once

#include <QJsonObject>
#include <QString>

namespace kavelo {

// A Linear team the user can file issues into; the chosen default team is stored as JSON.
struct LinearTeam
{
    QString id;
    QString name;
    QString key;

    bool operator==(const LinearTeam &) const = default;

    // All three keys required strings; throws DecodingError otherwise.
    static LinearTeam fromJson(const QJsonObject &object);
    // {"id", "name", "key"}: what fromJson reads back.
    QJsonObject toJson() const;
};

size_t qHash(const LinearTeam &team, size_t seed = 0) noexcept;

} // namespace kavelo
