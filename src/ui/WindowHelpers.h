#pragma once

#include <QSize>
#include <QString>

class QQuickWindow;
class QWindow;

namespace kavelo {

class DockIconManager;

// The shared steps of the application's ordinary windows (settings, onboarding).

// A titled, closable window of a fixed size whose background is the views' own colour, so that
// nothing else shows while the first frame is drawn.
QQuickWindow *makeFixedSizeWindow(const QString &title, QSize size);

// Centres the window on the active screen: the first screen whose frame contains the mouse
// pointer, else the window's own screen, else the primary screen.
void centreOnActiveScreen(QWindow *window);

// Keeps the taskbar entry while the window is open, shows it and brings it to the front.
void presentInFront(QWindow *window, DockIconManager *dockIconManager);

} // namespace kavelo
