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
};

} // namespace kavelo
