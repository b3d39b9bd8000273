/*
 * Encodes the file-upload variables under the names the fileUpload mutation declares: contentType,
 * filename and size.
 */
#include "integrations/LinearFileUploadVariables.h"

namespace kavelo {

QJsonObject LinearFileUploadVariables::toJson() const
{
    return QJsonObject{
        {QStringLiteral("contentType"), contentType},
        {QStringLiteral("filename"), filename},
        {QStringLiteral("size"), size},
    };
}

} // namespace kavelo
