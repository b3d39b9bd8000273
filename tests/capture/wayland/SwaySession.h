#pragma once

#include "capture/wayland/DesktopSession.h"

#include <QJsonObject>
#include <QRect>

namespace kavelo::test {

// A real headless sway desktop with the Screenshot portal for one test executable (see the
// sway-session script next to this file), with helpers to drive and inspect it: a virtual pointer
// (wlpointer), keys (wtype), sway's window tree (swaymsg). Every wait is bounded.
class SwaySession : public DesktopSession
{
public:
    // `config` is the whole sway configuration.
    explicit SwaySession(const QString &config);

    // A folder the session's user may write, inside the session's own.
    QString writableFolder() const;

    // Pointer steps of wlpointer ("move:X,Y", "down", "up", "wait:MS") over a layout of `extent`.
    bool pointer(const QSize &extent, const QStringList &steps);
    bool key(const QStringList &wtypeArguments);
    bool swaymsg(const QString &command);
    // The windows in sway's tree whose title is `name`, with their rectangles, in tree order.
    QList<QRect> windowsNamed(const QString &name);
    QJsonObject tree();
    // The title of the window that has the focus, empty when none has.
    QString focusedWindowName();
};

} // namespace kavelo::test
