#pragma once

class QWindow;

namespace kavelo {

// Whether the application presents itself like an ordinary application (regular: its windows are
// listed in the desktop's taskbar) or only as the tray item (accessory). There is no Dock on the
// Linux desktop; the policy is kept as application state and applied as taskbar presence.
enum class ActivationPolicy {
    regular,
    accessory,
};

// Decides when the application shows itself in the taskbar: while a window the user may want to
// switch to (settings, onboarding) is open, or while the updater shows its interface. One shared
// instance for the process, built by the composition root; main thread only.
class DockIconManager
{
public:
    virtual ~DockIconManager() = default;

    // Keeps the application in the taskbar until `window` is closed (hidden or destroyed). Called
    // by the settings and onboarding presenters each time they show their window; a window is
    // observed once however often it is shown.
    virtual void showDockIcon(QWindow *window) = 0;

    virtual bool shouldForceDockIconVisibility() const = 0;
    // True shows the application at once; false hides it again unless an observed window is open.
    virtual void setShouldForceDockIconVisibility(bool force) = 0;

    virtual ActivationPolicy activationPolicy() const = 0;
};

} // namespace kavelo
