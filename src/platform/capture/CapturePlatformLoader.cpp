#include "platform/capture/CapturePlatformLoader.h"

#include "platform/capture/DesktopEnvironment.h"
#include "platform/capture/NullHotKeyGrabber.h"
#include "platform/capture/NullScreenGrabber.h"
#include "platform/capture/PortalHotKeyGrabber.h"
#include "platform/capture/PortalScreenGrabber.h"
#include "platform/capture/X11HotKeyGrabber.h"
#include "platform/capture/X11ScreenGrabber.h"

#include <QGuiApplication>

namespace kavelo {

namespace {

enum class Mechanism { x11, portal, none };

Mechanism chooseMechanism()
{
    const QString forced = qEnvironmentVariable("KAVELO_CAPTURE_PLATFORM").toLower();
    if (forced == u"x11")
        return Mechanism::x11;
    if (forced == u"portal")
        return Mechanism::portal;
    if (forced == u"null")
        return Mechanism::none;
    const QString platform = QGuiApplication::platformName();
    // Qt on xcb inside a Wayland session runs through XWayland, whose root window shows none of the
    // Wayland windows (grabs come back black) and whose key grabs see only keys typed into X
    // windows: the desktop's portals are the only road there too.
    if (platform == u"xcb")
        return DesktopEnvironment::isWaylandSession() ? Mechanism::portal : Mechanism::x11;
    if (platform.startsWith(u"wayland"))
        return Mechanism::portal;
    return Mechanism::none;
}

QString noMechanismReason()
{
    return QStringLiteral("no screen capture or global shortcut mechanism on the '%1' platform")
        .arg(QGuiApplication::platformName());
}

} // namespace

std::shared_ptr<ScreenGrabber> loadScreenGrabber()
{
    switch (chooseMechanism()) {
    case Mechanism::x11:
        return std::make_shared<X11ScreenGrabber>();
    case Mechanism::portal: {
        // A shorter wait for the desktop's answer, for tests of a permission dialog nobody answers.
        bool ok = false;
        const int seconds = qEnvironmentVariableIntValue("KAVELO_PORTAL_ANSWER_SECONDS", &ok);
        if (ok && seconds > 0)
            return std::make_shared<PortalScreenGrabber>(std::chrono::seconds(seconds));
        return std::make_shared<PortalScreenGrabber>();
    }
    case Mechanism::none:
        break;
    }
    return std::make_shared<NullScreenGrabber>(noMechanismReason());
}

std::shared_ptr<HotKeyGrabber> loadHotKeyGrabber()
{
    switch (chooseMechanism()) {
    case Mechanism::x11:
        return std::make_shared<X11HotKeyGrabber>();
    case Mechanism::portal:
        return std::make_shared<PortalHotKeyGrabber>();
    case Mechanism::none:
        break;
    }
    return std::make_shared<NullHotKeyGrabber>(noMechanismReason());
}

} // namespace kavelo
