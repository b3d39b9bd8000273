#include "platform/capture/X11HotKeyGrabber.h"

#include "core/Error.h"
#include "platform/capture/ReservedKeyCombinations.h"
#include "platform/capture/X11Connection.h"

#include <QCoreApplication>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

#include <array>

namespace kavelo {

namespace {

// NumLock (Mod2) and CapsLock (Lock) change the modifier state of every key event, so a grab must
// be made for each of their combinations and they are masked off before matching.
constexpr quint16 kNumLock = XCB_MOD_MASK_2;
constexpr quint16 kCapsLock = XCB_MOD_MASK_LOCK;
constexpr std::array<quint16, 4> kLockVariants = {0, kCapsLock, kNumLock, kCapsLock | kNumLock};

quint16 x11Modifiers(Qt::KeyboardModifiers modifiers)
{
    quint16 mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier) // Super sits on Mod4 in every stock X keymap
        mask |= XCB_MOD_MASK_4;
    return mask;
}

xcb_keysym_t keysymFor(Qt::Key key)
{
    // Latin-1 keysyms equal their code points; letters are grabbed through their lower-case keysym.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return xcb_keysym_t(key - Qt::Key_A + 'a');
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return xcb_keysym_t(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return xcb_keysym_t(XK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Escape: return XK_Escape;
    case Qt::Key_Tab: return XK_Tab;
    case Qt::Key_Backspace: return XK_BackSpace;
    case Qt::Key_Return: return XK_Return;
    case Qt::Key_Enter: return XK_KP_Enter;
    case Qt::Key_Insert: return XK_Insert;
    case Qt::Key_Delete: return XK_Delete;
    case Qt::Key_Pause: return XK_Pause;
    case Qt::Key_Print: return XK_Print;
    case Qt::Key_Home: return XK_Home;
    case Qt::Key_End: return XK_End;
    case Qt::Key_Left: return XK_Left;
    case Qt::Key_Up: return XK_Up;
    case Qt::Key_Right: return XK_Right;
    case Qt::Key_Down: return XK_Down;
    case Qt::Key_PageUp: return XK_Page_Up;
    case Qt::Key_PageDown: return XK_Page_Down;
    case Qt::Key_Menu: return XK_Menu;
    default: return 0;
    }
}

QList<quint8> keycodesFor(xcb_connection_t *connection, Qt::Key key)
{
    QList<quint8> codes;
    const xcb_keysym_t keysym = keysymFor(key);
    if (keysym == 0)
        return codes;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection);
    if (!symbols)
        return codes;
    if (xcb_keycode_t *found = xcb_key_symbols_get_keycode(symbols, keysym)) {
        for (xcb_keycode_t *code = found; *code != XCB_NO_SYMBOL; ++code) {
            if (!codes.contains(*code))
                codes.append(*code);
        }
        free(found);
    }
    xcb_key_symbols_free(symbols);
    return codes;
}

} // namespace

X11HotKeyGrabber::X11HotKeyGrabber() = default;

X11HotKeyGrabber::~X11HotKeyGrabber()
{
    *m_alive = false;
    release();
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

QString X11HotKeyGrabber::unavailableReason() const
{
    return X11Connection::connection() ? QString()
                                       : QStringLiteral("the application is not running on X11");
}

int X11HotKeyGrabber::grabCombination(QKeyCombination combination, Grab &grab)
{
    xcb_connection_t *connection = X11Connection::connection();
    const xcb_window_t root = X11Connection::rootWindow();
    grab.keycodes = keycodesFor(connection, combination.key());
    grab.modifiers = x11Modifiers(combination.keyboardModifiers());
    if (grab.keycodes.isEmpty())
        return -1;

    QList<xcb_void_cookie_t> cookies;
    for (quint8 keycode : std::as_const(grab.keycodes)) {
        for (quint16 variant : kLockVariants) {
            cookies.append(xcb_grab_key_checked(connection, 1, root, grab.modifiers | variant, keycode,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    int failure = 0;
    for (const xcb_void_cookie_t &cookie : std::as_const(cookies)) {
        if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
            if (failure == 0)
                failure = error->error_code;
            free(error);
        }
    }
    if (failure != 0)
        ungrab(grab);
    return failure;
}

void X11HotKeyGrabber::ungrab(const Grab &grab)
{
    xcb_connection_t *connection = X11Connection::connection();
    if (!connection)
        return;
    const xcb_window_t root = X11Connection::rootWindow();
    for (quint8 keycode : grab.keycodes) {
        for (quint16 variant : kLockVariants)
            xcb_ungrab_key(connection, keycode, root, grab.modifiers | variant);
    }
    xcb_flush(connection);
}

QCoro::Task<void> X11HotKeyGrabber::grab(QKeyCombination combination, Handler handler)
{
    if (!X11Connection::connection())
        throw Error(unavailableReason());
    release();
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    Grab grab;
    const int failure = grabCombination(combination, grab);
    if (failure == XCB_ACCESS) // BadAccess: another client holds a grab on this combination
        throw Error(QStringLiteral("another application has already taken it"));
    if (failure == -1)
        throw Error(QStringLiteral("the key is not on this keyboard"));
    if (failure != 0)
        throw Error(QStringLiteral("the X server refused the key grab (error %1)").arg(failure));
    m_grab = grab;
    m_combination = combination;
    m_handler = std::move(handler);
    m_grabbed = true;
    co_return;
}

void X11HotKeyGrabber::release()
{
    if (!m_grabbed)
        return;
    ungrab(m_grab);
    m_grabbed = false;
    m_grab = {};
    m_handler = nullptr;
}

bool X11HotKeyGrabber::isReserved(QKeyCombination combination)
{
    if (isCommonlyReservedCombination(combination))
        return true;
    if (!X11Connection::connection())
        return false;
    // Our own grab is not a reservation (and probing it would remove it when ungrabbing).
    if (m_grabbed && combination == m_combination)
        return false;
    // Another client (typically the window manager) holding the combination is what makes it
    // unusable as our hot key: probe with a grab of our own and undo it at once.
    Grab probe;
    const int failure = grabCombination(combination, probe);
    if (failure == 0)
        ungrab(probe);
    return failure == XCB_ACCESS;
}

bool X11HotKeyGrabber::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_grabbed || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
        return false;
    const auto *press = static_cast<const xcb_key_press_event_t *>(message);
    if (press->event != X11Connection::rootWindow() || !m_grab.keycodes.contains(press->detail))
        return false;
    const quint16 state = press->state & 0xff & ~(kNumLock | kCapsLock);
    if (state != m_grab.modifiers)
        return false;
    // Run the handler after the event has been dispatched, so that it may open windows and grab
    // the keyboard without doing so from inside the xcb event reader.
    std::weak_ptr<bool> alive = m_alive;
    QTimer::singleShot(0, QCoreApplication::instance(), [this, alive] {
        if (!alive.lock() || !m_grabbed || !m_handler)
            return;
        const Handler handler = m_handler; // the handler may re-grab, replacing m_handler
        handler();
    });
    return true;
}

} // namespace kavelo
