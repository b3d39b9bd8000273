/*
 * Keeps one overlay's selection as a rectangle in global points, rebuilt from the press point on
 * each drag, and reports it through the three callbacks. It also paints the dimming, the screen
 * border and the selection. Each drag needs a press first, because the press sets the start point.
 * The selection is mapped into view coordinates through the window frame, both for painting and
 * for the repaint area.
 */
#include "capture/ScreenshotSelectionOverlayView.h"

#include "platform/Geometry.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kavelo {

namespace {

constexpr qreal kCornerRadius = 10.0;
constexpr qreal kSelectionStrokeWidth = 1.5;
constexpr qreal kBorderStrokeWidth = 2.0;

} // namespace

QColor ScreenshotSelectionOverlayView::irisColor()
{
    // KaveloIris of the design system.
    return QColor(0x5B, 0x5B, 0xD6);
}

void ScreenshotSelectionOverlayView::mousePressed(const QPointF &location)
{
    // A zero-size rectangle is reported at once, so mirrored overlays drop any earlier selection.
    m_startPoint = location;
    m_selection = QRectF(location, QSizeF(0, 0));
    if (onSelectionChanged)
        onSelectionChanged(*m_selection);
}

void ScreenshotSelectionOverlayView::mouseDragged(const QPointF &location)
{
    // A drag with no press before it is ignored.
    if (!m_startPoint)
        return;
    const QPointF s = *m_startPoint;
    // Start (100,50) dragged to (40,80) gives x 40, y 50, width 60, height 30, whichever way the
    // pointer moves.
    m_selection = QRectF(std::min(s.x(), location.x()), std::min(s.y(), location.y()),
                         std::abs(location.x() - s.x()), std::abs(location.y() - s.y()));
    if (onSelectionChanged)
        onSelectionChanged(*m_selection);
}

void ScreenshotSelectionOverlayView::mouseReleased()
{
    if (m_selection) {
        const QRectF rect = m_selection->normalized();
        // A release with no selection, or with a side under minimumSelectionSize (4×200, say),
        // counts as a cancel rather than a completion.
        if (rect.width() >= minimumSelectionSize && rect.height() >= minimumSelectionSize) {
            if (onSelectionCompleted)
                onSelectionCompleted(rect);
            return;
        }
    }
    if (onSelectionCancelled)
        onSelectionCancelled();
}

bool ScreenshotSelectionOverlayView::keyPressed(int qtKey)
{
    if (qtKey != Qt::Key_Escape)
        return false;
    if (onSelectionCancelled)
        onSelectionCancelled();
    // True keeps Esc from going on to the window's default key handling.
    return true;
}

QRectF ScreenshotSelectionOverlayView::selectionInViewCoordinates() const
{
    if (!m_selection || m_windowFrame.isEmpty())
        return {};
    return Geometry::toScreenLocalRect(*m_selection, m_windowFrame);
}

QRectF ScreenshotSelectionOverlayView::dirtyViewRect(const std::optional<QRectF> &before,
                                                     const std::optional<QRectF> &after) const
{
    if (m_windowFrame.isEmpty())
        return {};
    QRectF dirty;
    // The old and new rectangles are united, so one repaint both erases the old outline and draws
    // the new one; an absent rectangle adds nothing.
    for (const auto &rect : {before, after}) {
        if (rect)
            dirty = dirty.united(Geometry::toScreenLocalRect(*rect, m_windowFrame));
    }
    const qreal margin = kSelectionStrokeWidth + 2.0; // stroke overhang and antialiasing
    // With both absent nothing is dirty; otherwise the union grows by 3.5 on each side.
    return dirty.isNull() ? QRectF() : dirty.adjusted(-margin, -margin, margin, margin);
}

void ScreenshotSelectionOverlayView::paint(QPainter &painter, const QRectF &exposed,
                                           const QSizeF &viewSize) const
{
    painter.save();
    painter.setClipRect(exposed);
    if (!m_backdrop.isNull()) {
        // Source copies the still's pixels unblended, replacing whatever the exposed area held, so
        // the dimming starts from the plain still on every repaint.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const qreal ratio = m_backdrop.devicePixelRatio();
        // The exposed area is in points and the backdrop in device pixels: at ratio 2, exposed
        // (10,10,100,50) reads source (20,20,200,100).
        const QRectF source(exposed.x() * ratio, exposed.y() * ratio, exposed.width() * ratio,
                            exposed.height() * ratio);
        painter.drawImage(exposed, m_backdrop, source);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    // 1. Dimming, over the live screen (translucent window) or the backdrop.
    painter.fillRect(exposed, QColor(0, 0, 0, qRound(0.2 * 255)));

    painter.setRenderHint(QPainter::Antialiasing);

    // 2. The screen border: the bounds inset by 1 point, stroked 2 points wide.
    QColor border = irisColor();
    border.setAlphaF(0.7f);
    painter.setPen(QPen(border, kBorderStrokeWidth));
    painter.setBrush(Qt::NoBrush);
    // An inset of 1, half the 2-point stroke, keeps the whole border inside the view.
    painter.drawRect(QRectF(QPointF(0, 0), viewSize).adjusted(1, 1, -1, -1));

    // 3./4. The selection: a rounded blue tint with a dashed white outline on top of the dimming.
    const QRectF selection = selectionInViewCoordinates();
    if (selection.width() > 0 && selection.height() > 0) {
        QPainterPath path;
        path.addRoundedRect(selection, kCornerRadius, kCornerRadius);
        painter.fillPath(path, QColor(0, 0, 255, qRound(0.1 * 255)));
        QPen dashed(QColor(255, 255, 255, qRound(0.35 * 255)), kSelectionStrokeWidth);
        // Qt's dash lengths are in units of the pen width: 8 on, 5 off in points.
        dashed.setDashPattern({8.0 / kSelectionStrokeWidth, 5.0 / kSelectionStrokeWidth});
        dashed.setDashOffset(0);
        dashed.setCapStyle(Qt::FlatCap);
        painter.strokePath(path, dashed);
    }
    // Restores the clip, composition mode, hints, pen and brush, so the caller's painter is left
    // as it was.
    painter.restore();
}

} // namespace kavelo
