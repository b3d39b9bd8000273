#pragma once

#include "platform/windowing/FloatingWindowPlacement.h"

namespace kavelo {

// An ordinary top-level window: placed exactly on X11; on a Wayland desktop without the layer
// shell (GNOME) the compositor places it, normally centred on the output the user works on.
class ToplevelWindowPlacement : public FloatingWindowPlacement
{
public:
    void show(QWindow *window) override;
    bool honoursPosition() const override;
    // Nothing to do: the floating window is the dialog's transient parent, and a window manager
    // stacks a transient above its parent.
    void makeWayForDialog(bool) override {}
};

} // namespace kavelo
