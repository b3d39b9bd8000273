#pragma once

#include "ai/ImageBlurrer.h"

#include <QColor>

namespace kavelo {

// ImageBlurrer that paints opaque patches of `redactionColor`, each region grown by
// `regionPadding` pixels on every side and clipped to the image. Despite the name it covers rather
// than blurs: a blur can be reversed, a solid fill cannot. All patches are drawn in one QPainter
// pass over one copy of the capture. Main thread.
class CoreImageBlurringService final : public ImageBlurrer
{
public:
    CoreImageBlurringService(QColor redactionColor, double regionPadding);

    QImage coverRegions(const QImage &screenshot, const QList<QRectF> &regions) override;

    // The pixel rectangle (top-left raster coordinates) a normalized region covers in a W × H
    // image: scaled, padded, clipped. Empty when it lies entirely outside the image.
    static QRect coveredPixels(const QRectF &region, QSize imageSize, double padding);

private:
    const QColor m_redactionColor;
    const double m_regionPadding;
};

} // namespace kavelo
