/*
 * Paints a blurred, tinted rounded rectangle as a shadow. On a size or parameter change, paint
 * builds an alpha mask: the shape inset by margin(), then blurred by three horizontal and vertical
 * box passes. The mask is shared through a process-wide cache and kept on the item. The colour is
 * applied on every paint, so changing it never rebuilds the mask.
 */
#include "ui/SoftShadow.h"

#include <QCache>
#include <QPainter>

#include <cmath>
#include <vector>

namespace kavelo {

namespace {

// One box-blur pass along rows (or columns) of an 8-bit alpha image; three passes approximate a
// Gaussian whose standard deviation is about the box radius.
void boxBlurPass(QImage &image, int radius, bool horizontal)
{
    // A radius of 0 leaves the image as it is.
    if (radius <= 0)
        return;
    const int width = image.width();
    const int height = image.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int window = 2 * radius + 1;
    std::vector<int> line(static_cast<size_t>(length));
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int l = 0; l < lines; ++l) {
        // Index i addresses either pixel i of row l or pixel l of column i, so one loop serves
        // both directions.
        auto at = [&](int i) -> uchar & {
            return horizontal ? bits[l * stride + i] : bits[i * stride + l];
        };
        // The line is copied because the image is overwritten in place while the running sum still
        // needs the unblurred values.
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = at(i);
        int sum = 0;
        // Pixels outside the edges count as 0, so the edges fade toward transparent.
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            // Example with radius 1 (window 3) over values 0, 255, 255: the first sum is 0 + 0 +
            // 255, so the first output is 85.
            at(i) = uchar(sum / window);
            const int out = i - radius;
            // The window then slides one pixel: the value leaving on the left is subtracted and
            // the one entering on the right is added.
            const int in = i + radius + 1;
            sum -= (out >= 0) ? line[size_t(out)] : 0;
            sum += (in < length) ? line[size_t(in)] : 0;
        }
    }
}

// Blurred masks by size, blur and corner radius: every panel draws the same few shadows, so a new
// panel finds them ready instead of blurring again.
QCache<QString, QImage> &maskCache()
{
    // QCache with default costs of 1 holds up to 64 masks and evicts the least recently used ones.
    static QCache<QString, QImage> cache(64);
    return cache;
}

} // namespace

SoftShadow::SoftShadow(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
}

void SoftShadow::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void SoftShadow::setBlur(qreal blur)
{
    if (qFuzzyCompare(m_blur, blur))
        return;
    m_blur = blur;
    // Blur and corner radius change the mask's shape, so the mask is dropped and rebuilt on the
    // next paint. Colour does not do this.
    m_mask = QImage();
    Q_EMIT blurChanged();
    update();
}

void SoftShadow::setCornerRadius(qreal radius)
{
    if (qFuzzyCompare(m_cornerRadius, radius))
        return;
    m_cornerRadius = radius;
    m_mask = QImage();
    Q_EMIT cornerRadiusChanged();
    update();
}

int SoftShadow::margin() const
{
    // A shadow's radius is about twice the Gaussian's deviation; three box passes reach ~1.5×.
    return int(std::ceil(m_blur * 1.5)) + 2;
}

void SoftShadow::paint(QPainter *painter)
{
    // The size is rounded up so the mask covers fractional item sizes.
    const QSize size(int(std::ceil(width())), int(std::ceil(height())));
    if (size.isEmpty())
        return;
    const QString key = QStringLiteral("%1x%2/%3/%4").arg(size.width()).arg(size.height()).arg(m_blur).arg(m_cornerRadius);
    // Another item with the same size and parameters may already have built this mask; it is
    // copied from the cache instead of being blurred again.
    if ((m_mask.isNull() || m_maskSize != size) && maskCache().contains(key)) {
        m_maskSize = size;
        m_mask = *maskCache().object(key);
    }
    if (m_mask.isNull() || m_maskSize != size) {
        m_maskSize = size;
        m_mask = QImage(size, QImage::Format_Alpha8);
        m_mask.fill(0);
        {
            QPainter shape(&m_mask);
            shape.setRenderHint(QPainter::Antialiasing);
            shape.setPen(Qt::NoPen);
            shape.setBrush(Qt::black);
            // The shape is inset by the margin, leaving room for the blur to spread without being
            // cut off at the image edge.
            const int inset = margin();
            shape.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(inset, inset, -inset, -inset),
                                  m_cornerRadius, m_cornerRadius);
        }
        // Example: a blur of 10 gives a box radius of 5.
        const int boxRadius = int(std::lround(m_blur / 2.0));
        for (int pass = 0; pass < 3; ++pass) {
            boxBlurPass(m_mask, boxRadius, true);
            boxBlurPass(m_mask, boxRadius, false);
        }
        // The cache takes ownership of a separate copy.
        maskCache().insert(key, new QImage(m_mask));
    }
    QImage tinted(size, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter tint(&tinted);
        tint.drawImage(0, 0, m_mask);
        // SourceIn keeps the mask's alpha and takes the colour, including its own alpha, from
        // m_color.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), m_color);
    }
    painter->drawImage(0, 0, tinted);
}

} // namespace kavelo
