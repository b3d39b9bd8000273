/*
 * Answers whether an X11 compositing manager is running by asking who owns the `_NET_WM_CM_S<n>`
 * selection for the screen Qt opened, and reports changes as they happen. The constructor interns
 * that atom and records the first answer. When XFixes is present, it also subscribes to
 * selection-owner notifications on the root window and installs an EventFilter into Qt's native
 * event stream. The filter checks each notification against the selection and emits
 * compositingChanged only when the owner's presence differs from m_lastAnswer, which it shares
 * with the monitor. Without an X connection the atom stays none and every answer is yes.
 */
#include "platform/x11/CompositingMonitor.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>

namespace kavelo {

namespace {

// Null when the application does not run on the xcb platform, which turns every X11 step below
// into a no-op.
xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The screen part of DISPLAY ("host:display.screen"), 0 when absent: Qt opens that X screen.
int screenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    // Example: DISPLAY "host:0.1" leaves "0.1" after the last colon and yields 1; ":0" has no dot
    // and yields 0; an unset DISPLAY also yields 0.
    const QByteArray afterColon = display.mid(display.lastIndexOf(':') + 1);
    const qsizetype dot = afterColon.indexOf('.');
    return dot < 0 ? 0 : afterColon.mid(dot + 1).toInt();
}

xcb_window_t rootWindow(xcb_connection_t *connection, int number)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps past `number` screens; a number beyond the server's screen count leaves nothing
    // remaining and gives no root window.
    for (int i = 0; it.rem && i < number; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    // The atom is created if it does not exist yet (only_if_exists false); a failed request yields
    // XCB_ATOM_NONE, and free() accepts the null reply as well.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, std::uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

// Watches for ownership changes of the compositor's selection among the events Qt reads from its
// connection; it never consumes them.
class CompositingMonitor::EventFilter : public QAbstractNativeEventFilter
{
public:
    EventFilter(CompositingMonitor *monitor, std::uint8_t notifyEvent)
        : m_monitor(monitor)
        , m_notifyEvent(notifyEvent)
    {
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The high bit marks an event sent by another client; masking it lets such notifications
        // count too.
        if ((event->response_type & 0x7f) != m_notifyEvent)
            return false;
        const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
        // Notifications for other selections the application may watch pass through untouched.
        if (notify->selection == m_monitor->m_selection) {
            const bool compositing = notify->owner != XCB_WINDOW_NONE;
            // Several notifications for one change, such as a new owner replacing an old one, emit
            // at most once, since only a change from m_lastAnswer is reported.
            if (compositing != m_monitor->m_lastAnswer) {
                m_monitor->m_lastAnswer = compositing;
                Q_EMIT m_monitor->compositingChanged(compositing);
            }
        }
        // Always false, so Qt still handles every event, these included.
        return false;
    }

private:
    CompositingMonitor *m_monitor;
    std::uint8_t m_notifyEvent;
};

CompositingMonitor *CompositingMonitor::instance()
{
    // Cleared when the application object deletes the monitor, so a later call under a new
    // application makes a fresh one; before any application exists the result is null.
    static CompositingMonitor *monitor = nullptr;
    if (!monitor && qGuiApp) {
        monitor = new CompositingMonitor(qGuiApp);
        QObject::connect(monitor, &QObject::destroyed, [] { monitor = nullptr; });
    }
    return monitor;
}

CompositingMonitor::CompositingMonitor(QObject *parent)
    : QObject(parent)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return;
    const int screen = screenNumber();
    m_selection = internAtom(connection, QByteArrayLiteral("_NET_WM_CM_S") + QByteArray::number(screen));
    // Taken before subscribing, so the first notification is compared with the server's state at
    // start.
    m_lastAnswer = isCompositing();

    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    const xcb_window_t root = rootWindow(connection, screen);
    // Missing XFixes, an uninterned atom or no root window leaves m_filter null, and the
    // destructor then has nothing to remove.
    if (!xfixes || !xfixes->present || m_selection == XCB_ATOM_NONE || root == XCB_WINDOW_NONE)
        return; // isCompositing() still answers; panels ask it whenever they show.
    // The extension must be told which version the client speaks before its first request.
    std::free(xcb_xfixes_query_version_reply(
        connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    xcb_xfixes_select_selection_input(connection, root, m_selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(connection);
    // XFixes events are numbered from the extension's first_event, so the selection-notify code is
    // that base plus its offset.
    m_filter = std::make_unique<EventFilter>(this, std::uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY));
    qGuiApp->installNativeEventFilter(m_filter.get());
}

CompositingMonitor::~CompositingMonitor()
{
    // The application may already be gone at destruction; the unique_ptr frees the filter either
    // way.
    if (m_filter && qGuiApp)
        qGuiApp->removeNativeEventFilter(m_filter.get());
}

bool CompositingMonitor::isCompositing() const
{
    xcb_connection_t *connection = x11Connection();
    // No X connection or no atom means the answer is yes, in line with the rule for platforms
    // other than X11.
    if (!connection || m_selection == XCB_ATOM_NONE)
        return true;
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, m_selection), nullptr);
    // A failed request says nothing about the compositor; keep the picture that changes nothing.
    const bool compositing = !reply || reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return compositing;
}

} // namespace kavelo
