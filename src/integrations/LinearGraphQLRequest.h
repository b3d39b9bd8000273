#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <type_traits>

namespace kavelo {

// The body of a GraphQL call with variables: {"query": document, "variables": {...}}. Variables
// are any record with `QJsonObject toJson() const`, or an already encoded JSON object.
template<typename Variables>
struct LinearGraphQLRequest
{
    QString query;
    Variables variables;

    QJsonObject toJson() const
    {
        QJsonObject encodedVariables;
        if constexpr (std::is_same_v<Variables, QJsonObject>)
            encodedVariables = variables;
        else
            encodedVariables = variables.toJson();
        return QJsonObject{{QStringLiteral("query"), query}, {QStringLiteral("variables"), encodedVariables}};
    }

    // Compact JSON, UTF-8.
    QByteArray encode() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }
};

} // namespace kavelo
