#pragma once

#include <QJsonObject>
#include <QString>

namespace kavelo {

// Variables of the file-upload mutation: what Linear needs to prepare an upload target.
struct LinearFileUploadVariables
{
    QString contentType;
    QString filename;
    qint64 size = 0;

    QJsonObject toJson() const;
};

} // namespace kavelo
