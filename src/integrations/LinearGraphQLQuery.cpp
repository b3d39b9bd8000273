/*
 * Wraps a GraphQL document that has no variables as {"query": ...} and encodes it as compact JSON
 * for the request body.
 */
#include "integrations/LinearGraphQLQuery.h"

#include <QJsonDocument>

namespace kavelo {

QJsonObject LinearGraphQLQuery::toJson() const
{
    return QJsonObject{{QStringLiteral("query"), query}};
}

QByteArray LinearGraphQLQuery::encode() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

} // namespace kavelo
