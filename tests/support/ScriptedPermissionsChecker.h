#pragma once

#include "core/Error.h"
#include "integrations/PermissionsChecker.h"

#include <QList>
#include <QMap>
#include <QString>

namespace kavelo::test {

// The desktop's answers about permissions, as the test scripts them: a status per permission (one
// not listed answers `unlisted`), and what a request does: fail with `requestFailure` when it is
// set, else grant when `grantOnRequest`. Records every request and every settings page opened.
class ScriptedPermissionsChecker final : public PermissionsChecker
{
public:
    QMap<SystemPermission, PermissionStatus> statuses;
    PermissionStatus unlisted = PermissionStatus::notDetermined;
    bool grantOnRequest = false;
    QString requestFailure;
    QList<SystemPermission> requests;
    QList<SystemPermission> settingsOpened;

    PermissionStatus status(SystemPermission permission) override { return statuses.value(permission, unlisted); }
    QCoro::Task<> requestAccess(SystemPermission permission) override
    {
        requests << permission;
        if (!requestFailure.isEmpty())
            throw Error(requestFailure);
        if (grantOnRequest)
            statuses[permission] = PermissionStatus::granted;
        co_return;
    }
    void openSettings(SystemPermission permission) override { settingsOpened << permission; }
};

} // namespace kavelo::test
