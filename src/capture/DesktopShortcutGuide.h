#pragma once

#include "capture/KeyboardShortcut.h"
#include "platform/capture/DesktopEnvironment.h"

#include <QString>

namespace kavelo {

// What to tell the user where the desktop gives applications no system-wide shortcut (sway and
// GNOME on Wayland, which have no GlobalShortcuts portal): exactly how to bind `kavelo capture` to
// the capture shortcut in that desktop's own settings. Shown by onboarding's shortcut step and the
// settings window in place of the recorder, and logged once at launch.
class DesktopShortcutGuide
{
public:
    // The guide for `desktop` and `shortcut` (the keys the user would bind).
    static QString text(DesktopEnvironment::Kind desktop, const KeyboardShortcut &shortcut);
    // The sway binding line: "bindsym Mod4+Shift+s exec kavelo capture".
    static QString swayBinding(const KeyboardShortcut &shortcut);
};

} // namespace kavelo
