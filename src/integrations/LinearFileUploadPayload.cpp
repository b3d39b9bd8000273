/*
 * Decodes Linear's fileUpload answer. A missing success flag fails the decode, while an absent
 * uploadFile leaves the target empty.
 */
#include "integrations/LinearFileUploadPayload.h"

#include "core/JsonDecoding.h"

namespace kavelo {

LinearFileUploadPayload LinearFileUploadPayload::fromJson(const QJsonObject &object)
{
    LinearFileUploadPayload payload;
    payload.success = requireBool(object, QStringLiteral("success"));
    if (const auto file = optionalObject(object, QStringLiteral("uploadFile")))
        payload.uploadFile = LinearUploadFile::fromJson(*file);
    return payload;
}

} // namespace kavelo
