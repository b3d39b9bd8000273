#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kavelo {

// The system permissions the application asks about, in enumeration order.
enum class SystemPermission {
    screenRecording,
    contacts,
    calendars,
    reminders,
};

// "screen-recording", "contacts", "calendars", "reminders"; also the permission's identity.
QString rawValue(SystemPermission permission);
std::optional<SystemPermission> systemPermissionFromRawValue(const QString &raw);
const QList<SystemPermission> &allSystemPermissions();

} // namespace kavelo
