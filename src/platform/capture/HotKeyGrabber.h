#pragma once

#include <QCoro/QCoroTask>
#include <QKeyCombination>
#include <QString>

#include <functional>

namespace kavelo {

// One mechanism for a system-wide hot key (an X11 key grab, the GlobalShortcuts portal, or none).
// Chosen once by loadHotKeyGrabber(); owned by the shortcut facility; main thread only. Meta in a
// QKeyCombination stands for the Super (logo) key.
class HotKeyGrabber
{
public:
    using Handler = std::function<void()>;

    virtual ~HotKeyGrabber() = default;

    // Empty when this mechanism can deliver hot keys here; otherwise one line saying why it cannot.
    virtual QString unavailableReason() const = 0;

    // Delivers presses of `combination` to `handler` (on the main thread) until release(),
    // replacing an earlier grab. Throws kavelo::Error with a one-line reason when the desktop
    // refuses (another client holds the key, no portal, the portal said no).
    virtual QCoro::Task<void> grab(QKeyCombination combination, Handler handler) = 0;

    // Stops delivering presses; a no-op when nothing is grabbed.
    virtual void release() = 0;

    // Whether the desktop keeps `combination` for itself (window manager bindings, keys another
    // client has grabbed, combinations every desktop reserves such as Alt+Tab).
    virtual bool isReserved(QKeyCombination combination) = 0;

    // True once it is known that this desktop gives applications no system-wide hot keys at all (no
    // GlobalShortcuts portal, no mechanism): the user binds `kavelo capture` in the desktop instead,
    // and recording another combination here would change nothing.
    virtual bool desktopLacksHotKeys() const { return false; }
};

} // namespace kavelo
