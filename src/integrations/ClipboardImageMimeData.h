#pragma once

#include <QFuture>
#include <QImage>
#include <QMimeData>

namespace kavelo {

// What the clipboard holds for a copied image: the bitmap at once, and its PNG (the format most
// Linux programs paste) from a worker thread that starts with the copy, so that copying a large
// capture never holds up the panel that is about to appear. A paste that asks for the PNG before
// the worker is done waits for it instead of encoding the image again. Owned by the clipboard;
// read on the main thread.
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
};

} // namespace kavelo
