/*
 * Each setter stores a new value only when it differs and then goes through changed(), which emits
 * the one glyphChanged signal shared by all four properties and schedules a repaint. paint builds
 * an outline path from the text in the chosen family and size, centres the path's ink in the item,
 * and fills it with a linear gradient across that placed ink, the colours spread evenly along it.
 */
#include "ui/GradientGlyph.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kavelo {

GradientGlyph::GradientGlyph(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void GradientGlyph::changed()
{
    Q_EMIT glyphChanged();
    update();
}

void GradientGlyph::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    changed();
}

void GradientGlyph::setFontFamily(const QString &family)
{
    if (m_fontFamily == family)
        return;
    m_fontFamily = family;
    changed();
}

void GradientGlyph::setPixelSize(qreal size)
{
    if (qFuzzyCompare(m_pixelSize, size))
        return;
    m_pixelSize = size;
    changed();
}

QVariantList GradientGlyph::colors() const
{
    QVariantList list;
    for (const QColor &color : m_colors)
        list.append(color);
    return list;
}

void GradientGlyph::setColors(const QVariantList &colors)
{
    QList<QColor> parsed;
    // Each entry keeps its place in the list; one that does not convert to a colour becomes a
    // default QColor.
    for (const QVariant &value : colors)
        parsed.append(value.value<QColor>());
    if (parsed == m_colors)
        return;
    m_colors = parsed;
    changed();
}

void GradientGlyph::paint(QPainter *painter)
{
    if (m_text.isEmpty() || m_colors.isEmpty())
        return;
    QFont font(m_fontFamily);
    // Rounded and clamped to at least one pixel, so a fractional, zero or negative pixelSize still
    // gives the font a usable size.
    font.setPixelSize(qMax(1, qRound(m_pixelSize)));
    QPainterPath path;
    path.addText(0, 0, font, m_text);
    // The gradient spans the glyph's own ink, not the item, so both colours always show.
    const QRectF ink = path.boundingRect();
    if (ink.isEmpty())
        return;
    path.translate(QPointF(width() / 2, height() / 2) - ink.center());
    const QRectF placed = path.boundingRect();
    QLinearGradient gradient(placed.topLeft(), placed.bottomRight());
    // Stops are spread evenly over 0 to 1: three colours sit at 0, 0.5 and 1. A single colour
    // divides by 1 rather than 0, so its only stop is at 0.
    const qsizetype last = std::max<qsizetype>(1, m_colors.size() - 1);
    for (qsizetype i = 0; i < m_colors.size(); ++i)
        gradient.setColorAt(qreal(i) / last, m_colors.at(i));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->fillPath(path, gradient);
}

} // namespace kavelo
