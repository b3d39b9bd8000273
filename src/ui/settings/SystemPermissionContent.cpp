#include "ui/settings/SystemPermissionContent.h"

namespace kavelo {

SystemPermissionContent SystemPermissionContent::forPermission(SystemPermission permission)
{
    switch (permission) {
    case SystemPermission::screenRecording:
        return {QStringLiteral("Screen Recording"), QStringLiteral("Required to capture screenshots."),
                QStringLiteral("rectangle.dashed.badge.record")};
    case SystemPermission::contacts:
        return {QStringLiteral("Contacts"), QStringLiteral("Lets the Save Contact action add contacts."),
                QStringLiteral("person.crop.circle")};
    case SystemPermission::calendars:
        return {QStringLiteral("Calendars"), QStringLiteral("Lets the Create Event action add calendar events."),
                QStringLiteral("calendar")};
    case SystemPermission::reminders:
        return {QStringLiteral("Reminders"), QStringLiteral("Lets the Create Event action add reminders."),
                QStringLiteral("checklist")};
    }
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
    return {};
}

} // namespace kavelo
