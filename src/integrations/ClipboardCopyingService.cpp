#include "integrations/ClipboardCopyingService.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>

namespace kavelo {

void ClipboardCopyingService::copyTextToClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // An empty string is still published as text, so a paste yields "" and not the old content.
    auto *data = new QMimeData;
    data->setText(text);
    clipboard->setMimeData(data);
}

void ClipboardCopyingService::copyImageToClipboard(const QImage &image)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto *data = new QMimeData;
    data->setImageData(image);
    // Most Linux programs paste images only as image/png; encode it once here instead of relying
    // on the platform plugin's on-demand conversion, which differs between xcb and Wayland.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (writer.write(image))
        data->setData(QStringLiteral("image/png"), png);
    clipboard->setMimeData(data);
}

} // namespace kavelo
