/*
 * Maps each SystemPermission to its fixed raw string and back; the reverse lookup compares against
 * rawValue for every entry of the shared list, so both directions always agree.
 */
#include "integrations/SystemPermission.h"

namespace kavelo {

QString rawValue(SystemPermission permission)
{
    switch (permission) {
    case SystemPermission::screenRecording:
        return QStringLiteral("screen-recording");
    case SystemPermission::contacts:
        return QStringLiteral("contacts");
    case SystemPermission::calendars:
        return QStringLiteral("calendars");
    case SystemPermission::reminders:
        return QStringLiteral("reminders");
    }
    // Reached only for a value outside the four enumerators; the empty result matches no
    // permission on the way back.
    return {};
}

std::optional<SystemPermission> systemPermissionFromRawValue(const QString &raw)
{
    // Exact, case-sensitive comparison: "contacts" yields contacts, but "Contacts" or an unknown
    // string yields nullopt.
    for (SystemPermission permission : allSystemPermissions()) {
        if (rawValue(permission) == raw)
            return permission;
    }
    return std::nullopt;
}

const QList<SystemPermission> &allSystemPermissions()
{
    // Built once on first use, in enumeration order.
    static const QList<SystemPermission> permissions{SystemPermission::screenRecording,
                                                     SystemPermission::contacts,
                                                     SystemPermission::calendars,
                                                     SystemPermission::reminders};
    return permissions;
}

} // namespace kavelo
