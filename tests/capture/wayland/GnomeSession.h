#pragma once

#include "capture/wayland/DesktopSession.h"

#include <QImage>

namespace kavelo::test {

// A real headless GNOME 43 desktop with the Screenshot portal for one test executable (see the
// gnome-session script next to this file), with helpers to drive and read it: pointer and keys
// through mutter's RemoteDesktop (gnome-input), the shell's window list and its own screenshot,
// and the portal's permission store. Every wait is bounded.
class GnomeSession : public DesktopSession
{
public:
    // With `binding` and `command`, a custom keyboard shortcut runs the command.
    GnomeSession(const QString &binding = {}, const QString &command = {});

    // gnome-input steps ("move:X,Y", "down", "up", "key:super+shift+s", "wait:MS").
    bool input(const QStringList &steps);
    // The titles of the windows GNOME Shell shows.
    QStringList windowTitles();
    // The title of the window that has the keyboard focus, empty if none does.
    QString focusedWindowTitle();
    // The whole desktop as the shell itself sees it (not through the portal).
    QImage shellScreenshot();
    // The stored answer to "Allow Applications to Take Screenshots?": "yes", "no", or none (ask).
    bool setScreenshotPermission(const QString &answer);

private:
    int m_shots = 0;
};

} // namespace kavelo::test
