#include "ui/BitmapView.h"

#include <QPainter>
#include <QPainterPath>

namespace kavelo {

BitmapView::BitmapView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BitmapView::setImage(const QImage &image)
{
    m_image = image;
    m_scaled = QImage();
    Q_EMIT imageChanged();
    update();
}

void BitmapView::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void BitmapView::setFillMode(FillMode mode)
{
    if (m_fillMode == mode)
        return;
    m_fillMode = mode;
    Q_EMIT fillModeChanged();
    update();
}

void BitmapView::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const QRectF bounds(0, 0, width(), height());
    QSizeF drawn = m_image.size();
    switch (m_fillMode) {
    case FillMode::Stretch:
        drawn = bounds.size();
        break;
    case FillMode::PreserveAspectFit:
        drawn.scale(bounds.size(), Qt::KeepAspectRatio);
        break;
    case FillMode::PreserveAspectCrop:
        drawn.scale(bounds.size(), Qt::KeepAspectRatioByExpanding);
        break;
    }
    QRectF target(QPointF(), drawn);
    target.moveCenter(bounds.center());

    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(target.intersected(bounds), m_radius, m_radius);
        painter->setClipPath(clip);
    }
    // Scaling once with a smooth filter beats the painter's per-draw bilinear sampling when a large
    // capture shrinks into a thumbnail; the copy is kept for the repaints that follow.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (target.size() * ratio).toSize();
    if (pixels.isEmpty())
        return;
    if (m_scaled.size() != pixels)
        m_scaled = scaledSmoothly(m_image, pixels);
    painter->drawImage(target, m_scaled);
}

QImage BitmapView::scaledSmoothly(const QImage &image, const QSize &pixels)
{
    if (image.size() == pixels)
        return image;
    // Qt's smooth filter reads every source pixel. Far larger sources are first thinned out to
    // twice the result's size, which the smooth filter then averages down.
    const QSize thinned = pixels * 2;
    if (image.width() > 2 * thinned.width() && image.height() > 2 * thinned.height())
        return image.scaled(thinned, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace kavelo
