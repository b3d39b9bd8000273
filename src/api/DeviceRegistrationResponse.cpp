/*
 * Decodes the registration answer by parsing the body as a JSON object and requiring its
 * deviceToken string.
 */
#include "api/DeviceRegistrationResponse.h"

#include "core/JsonDecoding.h"

namespace kavelo {

DeviceRegistrationResponse DeviceRegistrationResponse::decode(const QByteArray &body)
{
    return DeviceRegistrationResponse{requireString(parseJsonObject(body), QStringLiteral("deviceToken"))};
}

} // namespace kavelo
