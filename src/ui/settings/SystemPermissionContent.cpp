/*
 * Supplies the translated title, the description and the symbol name for each system permission,
 * and the fixed status names the Integrations QML compares with.
 */
#include "ui/settings/SystemPermissionContent.h"

#include <QCoreApplication>

namespace kavelo {

SystemPermissionContent SystemPermissionContent::forPermission(SystemPermission permission)
{
    switch (permission) {
    case SystemPermission::screenRecording:
        // Texts are translated under the context kavelo::SystemPermission, not the name of this
        // struct.
        return {QCoreApplication::translate("kavelo::SystemPermission", "Screen Recording"), QCoreApplication::translate("kavelo::SystemPermission", "Required to capture screenshots."),
                QStringLiteral("rectangle.dashed.badge.record")};
    case SystemPermission::contacts:
        return {QCoreApplication::translate("kavelo::SystemPermission", "Contacts"), QCoreApplication::translate("kavelo::SystemPermission", "Lets the Save Contact action add contacts."),
                QStringLiteral("person.crop.circle")};
    case SystemPermission::calendars:
        return {QCoreApplication::translate("kavelo::SystemPermission", "Calendars"), QCoreApplication::translate("kavelo::SystemPermission", "Lets the Create Event action add calendar events."),
                QStringLiteral("calendar")};
    case SystemPermission::reminders:
        // Calendars and reminders both serve the Create Event action, as their descriptions say.
        return {QCoreApplication::translate("kavelo::SystemPermission", "Reminders"), QCoreApplication::translate("kavelo::SystemPermission", "Lets the Create Event action add reminders."),
                QStringLiteral("checklist")};
    }
    // A value outside the enum gets an empty title, description and symbol.
    return {};
}

QString SystemPermissionContent::statusName(PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::granted:
        return QStringLiteral("granted");
    case PermissionStatus::denied:
        return QStringLiteral("denied");
    case PermissionStatus::notDetermined:
        return QStringLiteral("notDetermined");
    }
    // Likewise, an unknown status gets an empty name, which matches none of the three.
    return {};
}

} // namespace kavelo
