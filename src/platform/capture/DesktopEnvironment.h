#pragma once

#include <QString>

namespace kavelo {

// Which desktop the application runs on, as far as the capture road and its guidance care: read
// from XDG_CURRENT_DESKTOP (a colon-separated list, "ubuntu:GNOME", "KDE", "sway") and whether the
// session is Wayland (XDG_SESSION_TYPE or WAYLAND_DISPLAY). Cheap; read anew on every call.
class DesktopEnvironment
{
public:
    enum class Kind { gnome, kde, sway, other };

    static Kind kind();
    static bool isWaylandSession();
    // For tests and guidance texts: the kind named by an XDG_CURRENT_DESKTOP value.
    static Kind kindOf(const QString &currentDesktop);
};

} // namespace kavelo
