#include "integrations/ClipboardImageMimeData.h"

#include "core/encodePng.h"

namespace kavelo {

namespace {

const QString pngType = QStringLiteral("image/png");

} // namespace

ClipboardImageMimeData::ClipboardImageMimeData(const QImage &image)
    : m_png(encodePngInBackground(image))
{
    setImageData(image);
}

QStringList ClipboardImageMimeData::formats() const
{
    QStringList types = QMimeData::formats();
    if (!types.contains(pngType))
        types.append(pngType);
    return types;
}

bool ClipboardImageMimeData::hasFormat(const QString &mimeType) const
{
    return mimeType == pngType || QMimeData::hasFormat(mimeType);
}

QVariant ClipboardImageMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    // An empty result (the encoder failed) lets the platform plugin encode the bitmap itself.
    if (mimeType == pngType)
        return m_png.result();
    return QMimeData::retrieveData(mimeType, type);
}

} // namespace kavelo
