#pragma once

#include "integrations/PermissionsChecker.h"

#include <QList>
#include <QMap>

namespace kavelo::test {

// A PermissionsChecker whose answers the test sets, recording the requests it saw.
class FakePermissionsChecker final : public PermissionsChecker
{
public:
    QMap<SystemPermission, PermissionStatus> statuses;
    QList<SystemPermission> requests;

    PermissionStatus status(SystemPermission permission) override
    {
        return statuses.value(permission, PermissionStatus::notDetermined);
    }
    QCoro::Task<> requestAccess(SystemPermission permission) override
    {
        requests << permission;
        co_return;
    }
    void openSettings(SystemPermission) override {}
};

} // namespace kavelo::test
