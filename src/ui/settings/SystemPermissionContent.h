#pragma once

#include "integrations/PermissionStatus.h"
#include "integrations/SystemPermission.h"

#include <QString>

namespace kavelo {

// How the Integrations section presents one system permission, and the stable names of the
// statuses its QML compares against ("granted", "denied", "notDetermined").
struct SystemPermissionContent
{
    QString title;
    QString description;
    QString symbolName;

    static SystemPermissionContent forPermission(SystemPermission permission);
    static QString statusName(PermissionStatus status);
};

} // namespace kavelo
