#pragma once

#include "integrations/LinearFileUploadPayload.h"

namespace kavelo {

// The "data" of the file-upload mutation: {"fileUpload": {...}}.
struct LinearFileUploadResponseData
{
    LinearFileUploadPayload fileUpload;

    static LinearFileUploadResponseData fromJson(const QJsonObject &object);
};

} // namespace kavelo
