#pragma once

#include <QFuture>
#include <QImage>
#include <QMimeData>

namespace kavelo {

// What the clipboard holds for a copied image: its PNG (the format most Linux programs paste),
// made on a worker thread that starts with the copy, so that copying a large capture never holds
// up the panel. A paste that asks for the PNG before the worker is done waits for it instead of
// encoding the image again. The bitmap itself is kept only until the PNG is made: a capture's
// bitmap may share the pixels of the whole screen it was cut from, and the clipboard outlives the
// capture. Asked for the bitmap after that, it is read back from the PNG (losslessly). Owned by
// the clipboard; read on the main thread.
class ClipboardImageMimeData final : public QMimeData
{
    Q_OBJECT
public:
    explicit ClipboardImageMimeData(const QImage &image);

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    QFuture<QByteArray> m_png;
    QImage m_image; // null once the PNG is made
};

} // namespace kavelo
