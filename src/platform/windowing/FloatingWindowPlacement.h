#pragma once

class QWindow;

namespace kavelo {

// How a floating window (the processing panel, the image preview) reaches the place its presenter
// computed for it in Qt's global coordinates. On X11 a window simply goes where its geometry says;
// a Wayland client cannot place its own top-level windows, so there the window needs another role
// from the compositor, or the compositor places it. One implementation per technique, chosen by
// the composition root. Main thread.
class FloatingWindowPlacement
{
public:
    virtual ~FloatingWindowPlacement() = default;

    // Shows `window` at its geometry on its screen; later changes of that geometry (a refit, the
    // user moving the window) follow. The window may appear a moment later (after a round trip to
    // the compositor).
    virtual void show(QWindow *window) = 0;

    // Whether the window ends up where its geometry says (false where the desktop places it).
    virtual bool honoursPosition() const = 0;

    // While a dialog the user opened from a floating window is up (`open` true, then false when it
    // closes; calls nest): the floating windows keep out of its way, so that the dialog, an
    // ordinary window that may belong to another process (the desktop's file chooser), is never
    // covered by the window it was opened from.
    virtual void makeWayForDialog(bool open) = 0;
};

} // namespace kavelo
