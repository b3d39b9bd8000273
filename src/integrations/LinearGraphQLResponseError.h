#pragma once

#include <QJsonObject>
#include <QString>

namespace kavelo {

// One entry of a GraphQL reply's "errors" array; only the message is read.
struct LinearGraphQLResponseError
{
    QString message;

    static LinearGraphQLResponseError fromJson(const QJsonObject &object);
};

} // namespace kavelo
