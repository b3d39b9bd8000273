#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace kavelo {

// The body of a GraphQL call without variables: {"query": document}.
struct LinearGraphQLQuery
{
    QString query;

    QJsonObject toJson() const;
    // Compact JSON, UTF-8.
    QByteArray encode() const;
};

} // namespace kavelo
