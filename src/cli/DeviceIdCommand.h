#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QTextStream>

namespace kavelo {

class DeviceConnector;

// `kavelo device-id`: prints the device ID shown in the About settings (registering this device
// first when it has no token yet). Exit status 0, 1 when it could not be obtained (the message on
// `err`), 2 for bad arguments.
QCoro::Task<int> runDeviceIdCommand(QStringList arguments, DeviceConnector &connector, QTextStream &out,
                                    QTextStream &err);
QCoro::Task<int> runDeviceIdCommand(QStringList arguments, DeviceConnector &connector);

} // namespace kavelo
