#pragma once

#include <QByteArray>
#include <QString>

namespace kavelo {

// Body of POST /register: {"hardwareId": …}.
struct DeviceRegistrationRequest
{
    QString hardwareId;

    QByteArray encoded() const;
    bool operator==(const DeviceRegistrationRequest &) const = default;
};

} // namespace kavelo
