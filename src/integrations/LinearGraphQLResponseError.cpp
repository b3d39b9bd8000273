/*
 * Turns one entry of a GraphQL reply's "errors" array into its required "message" string and
 * ignores any other members.
 */
#include "integrations/LinearGraphQLResponseError.h"

#include "core/JsonDecoding.h"

namespace kavelo {

LinearGraphQLResponseError LinearGraphQLResponseError::fromJson(const QJsonObject &object)
{
    return LinearGraphQLResponseError{requireString(object, QStringLiteral("message"))};
}

} // namespace kavelo
