#include "integrations/ClipboardImageMimeData.h"

#include "core/encodePng.h"

namespace kavelo {

namespace {

const QString pngType = QStringLiteral("image/png");
// The type under which QMimeData and the platform plugins carry a bitmap (and offer it as every
// image type they can convert it to).
const QString bitmapType = QStringLiteral("application/x-qt-image");

} // namespace

ClipboardImageMimeData::ClipboardImageMimeData(const QImage &image)
    : m_png(encodePngInBackground(image))
    , m_image(image)
{
    // Runs here on the main thread, and not at all once the clipboard has let go of this object.
    m_png.then(this, [this](const QByteArray &png) {
        if (!png.isEmpty())
            m_image = QImage();
    });
}

QStringList ClipboardImageMimeData::formats() const
{
    return {bitmapType, pngType};
}

bool ClipboardImageMimeData::hasFormat(const QString &mimeType) const
{
    return mimeType == pngType || mimeType == bitmapType;
}

QVariant ClipboardImageMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    // An empty PNG (the encoder failed) lets the platform plugin encode the bitmap itself.
    if (mimeType == pngType)
        return m_png.result();
    if (mimeType == bitmapType) {
        if (!m_image.isNull())
            return m_image;
        return QImage::fromData(m_png.result(), "PNG");
    }
    return QMimeData::retrieveData(mimeType, type);
}

} // namespace kavelo
