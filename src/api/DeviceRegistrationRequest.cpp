/*
 * Serializes the registration request as compact JSON holding the single string key hardwareId.
 */
#include "api/DeviceRegistrationRequest.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kavelo {

QByteArray DeviceRegistrationRequest::encoded() const
{
    return QJsonDocument(QJsonObject{{QStringLiteral("hardwareId"), hardwareId}}).toJson(QJsonDocument::Compact);
}

} // namespace kavelo
