#pragma once

#include "integrations/PermissionStatus.h"
#include "integrations/SystemPermission.h"

#include <QCoro/QCoroTask>

namespace kavelo {

// The application's view of the four system permissions: their status, a request, and the
// desktop's settings for them. Main thread only.
class PermissionsChecker
{
public:
    virtual ~PermissionsChecker() = default;

    // Synchronous; never prompts.
    virtual PermissionStatus status(SystemPermission permission) = 0;
    // Asks the desktop for access where it has something to ask; callers re-read status()
    // afterwards, the request itself reports no outcome. May throw the platform's error.
    virtual QCoro::Task<> requestAccess(SystemPermission permission) = 0;
    // Opens the desktop's settings for the permission where one exists; otherwise does nothing.
    virtual void openSettings(SystemPermission permission) = 0;
};

} // namespace kavelo
