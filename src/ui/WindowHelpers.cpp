/*
 * Shared window steps: a fixed-size QQuickWindow whose background colour follows the light or dark
 * appearance, placement at the centre of the screen under the pointer, and showing a window in
 * front.
 */
#include "ui/WindowHelpers.h"

#include "core/DockIconManager.h"
#include "ui/KaveloAppearance.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

namespace kavelo {

QQuickWindow *makeFixedSizeWindow(const QString &title, QSize size)
{
    auto *window = new QQuickWindow;
    window->setTitle(title);
    window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The lambda captures the window by pointer. It is connected below with the window as context
    // object, so the connection ends with the window and never paints a deleted one.
    const auto paint = [window] {
        window->setColor(KaveloAppearance::instance()->isDark() ? QColor(0x0e, 0x10, 0x14) : QColor(0xf3, 0xf4, 0xf7));
    };
    paint();
    // The desktop may switch between light and dark while the window is open.
    QObject::connect(KaveloAppearance::instance(), &KaveloAppearance::darkChanged, window, paint);
    // The content never resizes the window, nor does the user.
    window->setMinimumSize(size);
    window->setMaximumSize(size);
    window->resize(size);
    return window;
}

void centreOnActiveScreen(QWindow *window)
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Centres a rectangle of the window's size on the area left free by panels. For example, a
    // 400×280 window on a 1920×1080 area at the origin gets its top-left corner at (760, 400).
    QRect centred(QPoint(), window->size());
    centred.moveCenter(screen->availableGeometry().center());
    window->setPosition(centred.topLeft());
}

void presentInFront(QWindow *window, DockIconManager *dockIconManager)
{
    // A null manager skips the taskbar step and leaves that entry to the caller.
    if (dockIconManager)
        dockIconManager->showDockIcon(window);
    window->show();
    window->raise();
    window->requestActivate();
}

} // namespace kavelo
