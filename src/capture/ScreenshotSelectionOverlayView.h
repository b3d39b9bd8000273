#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;

namespace kavelo {

// The content of one selection overlay: the selection state of that overlay, its mouse and key
// handling, and its drawing. It knows nothing of windows: the overlay window feeds it events with
// global bottom-left positions and lets it paint. All rectangles it reports are in global
// bottom-left points. Main thread only.
class ScreenshotSelectionOverlayView
{
public:
    using RectCallback = std::function<void(const QRectF &globalRect)>;

    // Smallest width and height of a selection, in points; anything smaller is a plain click.
    static constexpr qreal minimumSelectionSize = 5.0;

    std::function<void(const QRectF &)> onSelectionChanged;
    std::function<void(const QRectF &)> onSelectionCompleted;
    std::function<void()> onSelectionCancelled;

    // The overlay window's frame in global bottom-left points; empty while not in a window.
    void setWindowFrame(const QRectF &frame) { m_windowFrame = frame; }
    const QRectF &windowFrame() const { return m_windowFrame; }

    // What was on the screen when the overlay appeared (device pixels, with the screen's device
    // pixel ratio), painted under the dimming where the window cannot be see-through.
    void setBackdrop(QImage backdrop) { m_backdrop = std::move(backdrop); }
    bool hasBackdrop() const { return !m_backdrop.isNull(); }

    std::optional<QRectF> selectionAreaInGlobalCoordinates() const { return m_selection; }
    void setSelectionAreaInGlobalCoordinates(const QRectF &rect) { m_selection = rect; }
    std::optional<QPointF> startPointInGlobalCoordinates() const { return m_startPoint; }

    // Mouse and key handling; positions are global mouse locations in bottom-left points.
    void mousePressed(const QPointF &globalLocation);
    void mouseDragged(const QPointF &globalLocation);
    void mouseReleased();
    // Returns whether the key was handled (Esc); others go on to default handling.
    bool keyPressed(int qtKey);

    // The selection in view coordinates (top-left origin, y downwards); empty when there is none
    // or no window.
    QRectF selectionInViewCoordinates() const;
    // The part of the view that changes when the drawn selection goes from `before` to `after`
    // (both global), with room for the stroke: what the window needs to repaint.
    QRectF dirtyViewRect(const std::optional<QRectF> &before, const std::optional<QRectF> &after) const;

    // Draws the area `exposed` (view coordinates) of a view of `viewSize` points.
    void paint(QPainter &painter, const QRectF &exposed, const QSizeF &viewSize) const;

    // The screen-border colour (the design colour KaveloIris).
    static QColor irisColor();

private:
    QRectF m_windowFrame;
    QImage m_backdrop;
    std::optional<QRectF> m_selection;
    std::optional<QPointF> m_startPoint;
};

} // namespace kavelo
