#pragma once

#include "integrations/LinearUploadFile.h"

#include <optional>

namespace kavelo {

// Linear's answer to fileUpload: whether it prepared a target and, if so, the target.
struct LinearFileUploadPayload
{
    bool success = false;
    std::optional<LinearUploadFile> uploadFile;

    static LinearFileUploadPayload fromJson(const QJsonObject &object);
};

} // namespace kavelo
