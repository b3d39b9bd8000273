#pragma once

#include "capture/wayland/DesktopSession.h"

#include <QImage>

namespace kavelo::test {

// A real headless KDE Plasma 5.27 desktop (KWin nested in a private X server, kglobalaccel, the
// portal and its KDE back end) for one test executable (see the kde-session script next to this
// file), with helpers to drive and read it: xdotool on the X server KWin is nested in as the user's
// hands, that server's picture of KWin's output as the screen, kglobalaccel's D-Bus interface.
// Every wait is bounded.
class KdeSession : public DesktopSession
{
public:
    KdeSession();

    // xdotool ARGUMENTS on the X server KWin takes its input from.
    bool xdotool(const QStringList &arguments);
    // What KWin shows (without the pointer).
    QImage screen();

    // The keys kglobalaccel has for `shortcut` in each component that holds it (Qt key codes,
    // modifiers included): one entry per component.
    QList<QList<int>> globalShortcutKeys(const QString &shortcut);
    // Fires `shortcut` of the component that holds it, as pressing its key would.
    bool invokeGlobalShortcut(const QString &shortcut);

private:
    QStringList componentsHolding(const QString &shortcut, QList<QList<int>> *keys);
};

} // namespace kavelo::test
