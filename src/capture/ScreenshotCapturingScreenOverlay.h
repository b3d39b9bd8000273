#pragma once

#include "capture/ScreenshotSelectionOverlayView.h"

#include <QRasterWindow>

class QScreen;

namespace kavelo {

// A frameless window covering exactly one screen, above every other window, that hosts one
// ScreenshotSelectionOverlayView. Owned by the area picker for the length of one pick.
//
// A QRasterWindow painted with QPainter rather than a QML scene: it is mapped and painted within a
// few milliseconds of the hot key (no scene graph, render thread or QML engine to start), which a
// full-screen overlay drawn fresh for every capture needs, and its drawing is a handful of fills.
class ScreenshotCapturingScreenOverlay : public QRasterWindow
{
    Q_OBJECT
public:
    // `translucent`: the window has an alpha channel and shows the live screen through the dimming;
    // otherwise the view paints its backdrop.
    ScreenshotCapturingScreenOverlay(QScreen *screen, bool translucent);

    ScreenshotSelectionOverlayView &view() { return m_view; }
    QScreen *targetScreen() const { return m_screen; }

    // Shows the window over its screen; `takeKeyboard` makes it the one that receives keys.
    void present(bool takeKeyboard);
    // Sets the view's selection and repaints what changed.
    void mirrorSelection(const QRectF &globalRect);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QAccessibleInterface *accessibleRoot() const override;

private:
    QScreen *m_screen;
    ScreenshotSelectionOverlayView m_view;
    std::optional<QRectF> m_drawnSelection; // what the last repaint request showed
};

} // namespace kavelo
