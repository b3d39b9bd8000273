/*
 * Every setter goes through assign, which emits the shared shapeChanged signal and repaints only
 * when the value differs. brush builds a gradient for the item's current size and kind. paint uses
 * that gradient either as the pen of an arc or as the fill of a rounded rectangle, drawn whole or
 * as a border band inside the edge.
 */
#include "ui/GradientShape.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kavelo {

GradientShape::GradientShape(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

QVariantList GradientShape::colors() const
{
    QVariantList list;
    for (const QColor &color : m_colors)
        list.append(color);
    return list;
}

void GradientShape::setColors(const QVariantList &colors)
{
    QList<QColor> parsed;
    for (const QVariant &value : colors)
        parsed.append(value.value<QColor>());
    assign(m_colors, parsed);
}

void GradientShape::setKind(Kind kind) { assign(m_kind, kind); }
void GradientShape::setOutline(Outline outline) { assign(m_outline, outline); }
void GradientShape::setStartAngle(qreal angle) { assign(m_startAngle, angle); }
void GradientShape::setRadius(qreal radius) { assign(m_radius, radius); }
void GradientShape::setLineWidth(qreal width) { assign(m_lineWidth, width); }
void GradientShape::setArcFraction(qreal fraction) { assign(m_arcFraction, fraction); }

// Plain == comparison, so any change to a qreal, however small, repaints.
template<typename T>
void GradientShape::assign(T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT shapeChanged();
    update();
}

QBrush GradientShape::brush() const
{
    if (m_colors.isEmpty())
        return Qt::NoBrush;
    const qsizetype last = std::max<qsizetype>(1, m_colors.size() - 1);
    if (m_kind != Kind::Conic) {
        // Linear ends at (width, height), the diagonal; Horizontal ends at (width, 0), so the
        // colour changes only along x.
        QLinearGradient gradient(0, 0, width(), m_kind == Kind::Linear ? height() : 0);
        for (qsizetype i = 0; i < m_colors.size(); ++i)
            gradient.setColorAt(qreal(i) / last, m_colors.at(i));
        return gradient;
    }
    // Qt's conical gradient runs counter-clockwise; the brand ring runs clockwise from its start
    // angle, so the stops are mirrored and the angle negated.
    QConicalGradient gradient(QPointF(width() / 2, height() / 2), -m_startAngle);
    // Mirrored stops: with three colours the first sits at 1, the second at 0.5 and the last at 0,
    // so going clockwise from the start angle meets them in list order.
    for (qsizetype i = 0; i < m_colors.size(); ++i)
        gradient.setColorAt(1.0 - qreal(i) / last, m_colors.at(i));
    return gradient;
}

void GradientShape::paint(QPainter *painter)
{
    if (width() <= 0 || height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(0, 0, width(), height());
    if (m_outline == Outline::Arc) {
        // Half the line width is inset because the stroke is centred on the circle: a 4-pixel line
        // in a 40-pixel item is drawn on a 36-pixel circle and stays inside.
        const qreal inset = m_lineWidth / 2;
        const QRectF circle = bounds.adjusted(inset, inset, -inset, -inset);
        QPen pen(brush(), m_lineWidth, Qt::SolidLine, Qt::RoundCap);
        painter->setPen(pen);
        // drawArc counts sixteenths of a degree counter-clockwise; ours go clockwise.
        painter->drawArc(circle, int(-m_startAngle * 16), int(-m_arcFraction * 360 * 16));
        return;
    }
    // A zero or negative lineWidth fills the whole shape.
    if (m_lineWidth <= 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(brush());
        painter->drawRoundedRect(bounds, m_radius, m_radius);
        return;
    }
    // A border drawn inside the edge: the rounded rectangle minus its inset copy.
    QPainterPath ring;
    ring.addRoundedRect(bounds, m_radius, m_radius);
    // The inner corners shrink by the line width so the band keeps an even thickness: radius 12
    // with width 4 gives 8; never below 0.
    const qreal inner = std::max<qreal>(0, m_radius - m_lineWidth);
    ring.addRoundedRect(bounds.adjusted(m_lineWidth, m_lineWidth, -m_lineWidth, -m_lineWidth), inner, inner);
    // Odd-even filling leaves empty what lies inside both paths, so only the band between them is
    // painted.
    ring.setFillRule(Qt::OddEvenFill);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush());
    painter->drawPath(ring);
}

} // namespace kavelo
