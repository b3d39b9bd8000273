#include "integrations/ClipboardCopyingService.h"

#include "integrations/ClipboardImageMimeData.h"

#include <QClipboard>
#include <QGuiApplication>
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
    // Replaced without clearing first: on X11 each change of the clipboard's owner waits for a
    // round trip to the server, and this one happens just before a capture's panel shows.
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Most Linux programs paste images only as image/png; it is offered from the start and encoded
    // on a worker rather than left to the platform plugin's on-demand conversion, which differs
    // between xcb and Wayland and would run on this thread.
    clipboard->setMimeData(new ClipboardImageMimeData(image));
}

} // namespace kavelo
