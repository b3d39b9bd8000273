/*
 * Builds a UsageResponse from the GET /usage body, reading one required key per field.
 */
#include "api/UsageResponse.h"

#include "core/JsonDecoding.h"

namespace kavelo {

UsageResponse UsageResponse::decode(const QByteArray &body)
{
    const QJsonObject object = parseJsonObject(body);
    UsageResponse usage;
    // The month is stored as a string and never parsed.
    usage.month = requireString(object, QStringLiteral("month"));
    // Every count goes into a qint64; a missing key fails the whole decode.
    usage.actionsUsed = requireInt(object, QStringLiteral("actionsUsed"));
    usage.actionsLimit = requireInt(object, QStringLiteral("actionsLimit"));
    usage.selectionsUsed = requireInt(object, QStringLiteral("selectionsUsed"));
    usage.selectionsLimit = requireInt(object, QStringLiteral("selectionsLimit"));
    return usage;
}

} // namespace kavelo
