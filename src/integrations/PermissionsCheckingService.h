#pragma once

#include "integrations/PermissionsChecker.h"

#include <functional>

namespace kavelo {

// PermissionsChecker for the Linux desktop. Contacts, calendars and reminders have no per-app
// permission there: they count as granted when Evolution Data Server answers on the session bus
// (running or activatable), denied otherwise. Screen capture is always allowed on X11; under a
// portal the desktop decides per capture, so it reads as not determined until one succeeded —
// the capture backend knows that, hence the injected probe. Main thread only.
class PermissionsCheckingService final : public PermissionsChecker
{
public:
    // `mayCaptureScreen` says whether this process can capture the screen without a prompt; when
    // empty, capture counts as allowed exactly when Qt runs on X11 (xcb). `askToCaptureScreen`
    // puts the desktop's question now (a portal screenshot) and is what requesting screen
    // recording does; without one there is nothing to ask.
    explicit PermissionsCheckingService(std::function<bool()> mayCaptureScreen = {},
                                        std::function<QCoro::Task<>()> askToCaptureScreen = {});

    PermissionStatus status(SystemPermission permission) override;
    QCoro::Task<> requestAccess(SystemPermission permission) override;
    void openSettings(SystemPermission permission) override;

private:
    std::function<bool()> m_mayCaptureScreen;
    std::function<QCoro::Task<>()> m_askToCaptureScreen;
};

} // namespace kavelo
