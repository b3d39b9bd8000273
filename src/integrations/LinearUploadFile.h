#pragma once

#include "integrations/LinearUploadFileHeader.h"

#include <QList>
#include <QUrl>

namespace kavelo {

// Where to PUT a file and where Linear will serve it afterwards.
struct LinearUploadFile
{
    QUrl uploadUrl;
    QUrl assetUrl;
    QList<LinearUploadFileHeader> headers;

    // Both URLs must be strings holding valid URLs; throws DecodingError otherwise.
    static LinearUploadFile fromJson(const QJsonObject &object);
};

} // namespace kavelo
