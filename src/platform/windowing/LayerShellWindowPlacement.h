#pragma once

#include "platform/windowing/FloatingWindowPlacement.h"

#include <cstdint>
#include <memory>

struct wl_display;
struct zwlr_layer_shell_v1;

namespace kavelo {

// Floating windows as layer-shell surfaces (the protocol wlroots compositors such as sway, and
// KWin, offer for panels and docks): such a surface is anchored to the top-left corner of one
// output with margins, which is how a Wayland client gets a window to a place of its choosing.
// The surface lies in the overlay layer, above ordinary and full-screen windows, takes the keyboard
// when it appears (Esc) and gives it up when the user clicks elsewhere; what lies outside the
// window (and outside its input region) stays the desktop's.
//
// Qt gives a window no shell role of its own when it carries Qt::BypassWindowManagerHint and
// QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT is set (create() sets it), which leaves its wl_surface
// free for the layer role. Main thread; the windows' LayerSurface objects live as their children.
class LayerShellWindowPlacement : public FloatingWindowPlacement
{
public:
    // Around the creation of the GUI application: Qt's Wayland platform otherwise reports every
    // top-level window at its output's corner and moves it there, whatever position it was given,
    // so the position of a panel would be lost before it reaches the compositor. The setting is
    // read when the platform starts, and is not passed on to the processes the application starts.
    static void prepareApplication();
    static void applicationCreated();

    // Null off Wayland and where the compositor has no layer shell (GNOME Shell).
    static std::unique_ptr<LayerShellWindowPlacement> create();
    ~LayerShellWindowPlacement() override;

    void show(QWindow *window) override;
    bool honoursPosition() const override { return true; }
    // The floating windows step down into the bottom layer, beneath ordinary windows, while the
    // dialog is open (a layer surface has no stacking relation to a window, and the dialog may be
    // another process's), and back into the overlay layer when it closes.
    void makeWayForDialog(bool open) override;

private:
    LayerShellWindowPlacement(wl_display *display, zwlr_layer_shell_v1 *shell, uint32_t version);

    wl_display *m_display;
    zwlr_layer_shell_v1 *m_shell;
    uint32_t m_version;
    int m_openDialogs = 0;
};

} // namespace kavelo
