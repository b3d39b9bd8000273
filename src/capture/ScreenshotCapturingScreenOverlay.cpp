#include "capture/ScreenshotCapturingScreenOverlay.h"

#include "capture/ScreenshotCapturingOverlayAccessible.h"
#include "platform/Geometry.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSurfaceFormat>

namespace kavelo {

ScreenshotCapturingScreenOverlay::ScreenshotCapturingScreenOverlay(QScreen *screen, bool translucent)
    : m_screen(screen)
{
    // Frameless and above everything. On X11 the window bypasses the window manager
    // (override-redirect): it is stacked above full-screen windows and panels, is never moved or
    // decorated, and appears without the manager's round trips. Elsewhere the window is shown full
    // screen instead, without the flag: on Wayland it would mean "no shell role at all", which is
    // how the floating panels get their layer-shell surfaces.
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;
    if (QGuiApplication::platformName() == u"xcb")
        flags |= Qt::X11BypassWindowManagerHint;
    setFlags(flags);
    if (translucent) {
        QSurfaceFormat format = this->format();
        format.setAlphaBufferSize(8);
        setFormat(format);
    }
    setScreen(screen);
    setGeometry(screen->geometry());
    setCursor(Qt::CrossCursor);
    setTitle(QCoreApplication::translate("kavelo::ScreenshotCapturingScreenOverlay", "Kavelo capture overlay"));
    m_view.setWindowFrame(Geometry::screenFrame(screen));
}

void ScreenshotCapturingScreenOverlay::present(bool takeKeyboard)
{
    if (QGuiApplication::platformName() == u"xcb")
        show();
    else
        showFullScreen();
    raise();
    if (takeKeyboard) {
        requestActivate();
        // Esc must reach the overlay even when a window manager keeps the focus elsewhere.
        setKeyboardGrabEnabled(true);
        // Screen readers announce what the overlay asks for and that Esc cancels.
        if (QAccessible::isActive()) {
            QAccessibleEvent focused(this, QAccessible::Focus);
            QAccessible::updateAccessibility(&focused);
        }
    }
}

QAccessibleInterface *ScreenshotCapturingScreenOverlay::accessibleRoot() const
{
    static const bool installed = [] {
        QAccessible::installFactory(&ScreenshotCapturingOverlayAccessible::factory);
        return true;
    }();
    Q_UNUSED(installed)
    return QAccessible::queryAccessibleInterface(const_cast<ScreenshotCapturingScreenOverlay *>(this));
}

void ScreenshotCapturingScreenOverlay::mirrorSelection(const QRectF &globalRect)
{
    m_view.setSelectionAreaInGlobalCoordinates(globalRect);
    const QRectF dirty = m_view.dirtyViewRect(m_drawnSelection, globalRect);
    m_drawnSelection = globalRect;
    if (!dirty.isEmpty())
        update(dirty.toAlignedRect());
}

bool ScreenshotCapturingScreenOverlay::event(QEvent *event)
{
    // A repaint asked for just before the overlay closed (the release moves the selection) would
    // still be drawn into the hidden window: on a large screen a whole screen of pixels for nothing,
    // just as the panel draws its first frame.
    if (event->type() == QEvent::UpdateRequest && !isVisible())
        return true;
    return QRasterWindow::event(event);
}

void ScreenshotCapturingScreenOverlay::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    m_view.paint(painter, event->rect(), size());
}

void ScreenshotCapturingScreenOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Global positions: X keeps delivering a drag to the window it started in, also when the
    // pointer has moved onto another screen's overlay. Repainting follows from the mirroring.
    m_view.mousePressed(Geometry::toGlobalPoint(event->globalPosition()));
}

void ScreenshotCapturingScreenOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_view.mouseDragged(Geometry::toGlobalPoint(event->globalPosition()));
}

void ScreenshotCapturingScreenOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_view.mouseDragged(Geometry::toGlobalPoint(event->globalPosition()));
    m_view.mouseReleased();
}

void ScreenshotCapturingScreenOverlay::keyPressEvent(QKeyEvent *event)
{
    if (!m_view.keyPressed(event->key()))
        QRasterWindow::keyPressEvent(event);
}

} // namespace kavelo
