#include "platform/capture/X11Connection.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace kavelo {

namespace {

QNativeInterface::QX11Application *x11Application()
{
    auto *app = qGuiApp;
    return app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

// The screen part of DISPLAY ("host:display.screen"), 0 when absent.
int screenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray afterColon = display.mid(display.lastIndexOf(':') + 1);
    const qsizetype dot = afterColon.indexOf('.');
    return dot < 0 ? 0 : afterColon.mid(dot + 1).toInt();
}

xcb_screen_t *defaultScreen(xcb_connection_t *connection)
{
    // Qt opens one X screen (the DISPLAY's default); screens of an X11 desktop are RandR monitors
    // inside it, all on the same root window.
    const int number = screenNumber();
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem && i < number; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
}

} // namespace

xcb_connection_t *X11Connection::connection()
{
    auto *x11 = x11Application();
    return x11 ? x11->connection() : nullptr;
}

std::uint32_t X11Connection::rootWindow()
{
    static xcb_connection_t *cachedFor = nullptr;
    static std::uint32_t root = 0;
    xcb_connection_t *c = connection();
    if (c != cachedFor) {
        cachedFor = c;
        const xcb_screen_t *screen = c ? defaultScreen(c) : nullptr;
        root = screen ? screen->root : 0;
    }
    return root;
}

} // namespace kavelo
