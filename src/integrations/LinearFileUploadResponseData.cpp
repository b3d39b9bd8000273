/*
 * Unwraps the mutation's data object. Without a fileUpload object, requireObject fails the decode
 * instead of yielding an empty payload.
 */
#include "integrations/LinearFileUploadResponseData.h"

#include "core/JsonDecoding.h"

namespace kavelo {

LinearFileUploadResponseData LinearFileUploadResponseData::fromJson(const QJsonObject &object)
{
    return LinearFileUploadResponseData{
        LinearFileUploadPayload::fromJson(requireObject(object, QStringLiteral("fileUpload")))};
}

} // namespace kavelo
