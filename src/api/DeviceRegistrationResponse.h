#pragma once

#include <QByteArray>
#include <QString>

namespace kavelo {

// Answer of POST /register: "deviceToken" is required, other keys are ignored.
struct DeviceRegistrationResponse
{
    QString deviceToken;

    static DeviceRegistrationResponse decode(const QByteArray &body);
};

} // namespace kavelo
