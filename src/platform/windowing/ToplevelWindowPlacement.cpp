/*
 * Shows the window as an ordinary top-level, and reports exact placement everywhere except under
 * Qt's Wayland platform.
 */
#include "platform/windowing/ToplevelWindowPlacement.h"

#include <QGuiApplication>
#include <QWindow>

namespace kavelo {

void ToplevelWindowPlacement::show(QWindow *window)
{
    window->show();
}

bool ToplevelWindowPlacement::honoursPosition() const
{
    return QGuiApplication::platformName() != u"wayland";
}

} // namespace kavelo
