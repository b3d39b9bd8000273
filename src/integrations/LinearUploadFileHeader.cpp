/*
 * Decodes one upload header from its required "key" and "value" strings; if either is missing or
 * not a string, decoding fails.
 */
#include "integrations/LinearUploadFileHeader.h"

#include "core/JsonDecoding.h"

namespace kavelo {

LinearUploadFileHeader LinearUploadFileHeader::fromJson(const QJsonObject &object)
{
    return LinearUploadFileHeader{requireString(object, QStringLiteral("key")),
                                  requireString(object, QStringLiteral("value"))};
}

} // namespace kavelo
