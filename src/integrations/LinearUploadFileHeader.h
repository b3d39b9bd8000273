#pragma once

#include <QJsonObject>
#include <QString>

namespace kavelo {

// One header Linear requires on the upload of a file (signed-URL headers and the like).
struct LinearUploadFileHeader
{
    QString key;
    QString value;

    static LinearUploadFileHeader fromJson(const QJsonObject &object);
};

} // namespace kavelo
