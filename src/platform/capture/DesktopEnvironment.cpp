/*
 * Classifies the desktop and the session type from XDG environment variables, read afresh on every
 * call.
 */
#include "platform/capture/DesktopEnvironment.h"

#include <QStringList>

namespace kavelo {

DesktopEnvironment::Kind DesktopEnvironment::kindOf(const QString &currentDesktop)
{
    // "ubuntu:GNOME" becomes "ubuntu" and "gnome"; entries are checked in order, the first
    // recognised one wins, and empty parts are skipped.
    const QStringList names = currentDesktop.toLower().split(u':', Qt::SkipEmptyParts);
    for (const QString &name : names) {
        if (name == u"gnome" || name == u"gnome-classic" || name == u"gnome-flashback")
            return Kind::gnome;
        if (name == u"kde" || name == u"plasma")
            return Kind::kde;
        if (name == u"sway")
            return Kind::sway;
    }
    return Kind::other;
}

DesktopEnvironment::Kind DesktopEnvironment::kind()
{
    return kindOf(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

bool DesktopEnvironment::isWaylandSession()
{
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland")
        return true;
    // A set XDG_SESSION_TYPE other than "wayland", such as "x11", outranks WAYLAND_DISPLAY; that
    // variable counts only when the session type is empty.
    return qEnvironmentVariable("XDG_SESSION_TYPE").isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace kavelo
