#include "platform/capture/PortalScreenGrabber.h"

#include "core/Error.h"
#include "core/ScreenshotCapturingError.h"
#include "platform/capture/PortalRequest.h"
#include "platform/capture/ScreenImageCropping.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QUrl>

namespace kavelo {

PortalScreenGrabber::PortalScreenGrabber(std::chrono::milliseconds answerTimeLimit)
    : m_answerTimeLimit(answerTimeLimit)
{
}

QString PortalScreenGrabber::unavailableReason() const
{
    return QDBusConnection::sessionBus().isConnected()
        ? QString()
        : QStringLiteral("there is no session bus to reach the Screenshot portal");
}

QList<QImage> PortalScreenGrabber::freezeScreens(const QList<QScreen *> &)
{
    // Portal desktops composite, so the overlays can be translucent over the live screen.
    return {};
}

void PortalScreenGrabber::releaseFrozenScreens() { }

QCoro::Task<QImage> PortalScreenGrabber::grabScreenArea(QScreen *screen, QRectF localRect)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalRequest::desktopService(), PortalRequest::desktopPath(),
        QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
    // No parent window: the overlays are already closed and nothing else of ours is on screen.
    call.setArguments({QString()});
    const QVariantMap options{{QStringLiteral("interactive"), false},
                              {QStringLiteral("modal"), false}};
    PortalRequest::Response response;
    try {
        // A statement of its own: GCC 12 mishandles non-trivial temporaries inside co_await.
        QCoro::Task<PortalRequest::Response> sending
            = PortalRequest::send(call, options, 1, m_answerTimeLimit);
        response = co_await sending;
    } catch (const Error &error) {
        // The reason is a clause ("the desktop offers no Screenshot portal"): make it a sentence.
        QString sentence = error.description();
        if (!sentence.isEmpty())
            sentence[0] = sentence[0].toUpper();
        throw Error(sentence.endsWith(u'.') ? sentence : sentence + u'.');
    }
    // 1: the user dismissed the desktop's dialog, which ends the capture as quietly as Esc does.
    if (response.code == 1)
        throw ScreenshotCapturingError(ScreenshotCapturingError::Case::capturingCancelled);
    if (response.code != 0)
        throw Error(QStringLiteral("The Screenshot portal refused the screenshot (the desktop may not "
                                   "allow Kavelo to take screenshots)."));

    const QUrl uri(response.results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        throw Error(QStringLiteral("The Screenshot portal returned no image file."));
    const QString file = uri.toLocalFile();
    QImageReader reader(file);
    QImage desktop = reader.read();
    // The portal saved the whole desktop into a file of its own making (GNOME: the Pictures
    // folder); only the selection is wanted, so the full-screen copy does not stay behind.
    QFile::remove(file);
    if (desktop.isNull())
        throw Error(QStringLiteral("The Screenshot portal's image could not be read: ")
                    + reader.errorString());
    m_capturedOnce = true;

    // The portal's image shows the whole desktop in device pixels; its scale against the virtual
    // desktop's size in points is the device pixel ratio to crop with.
    const QRectF virtualDesktop = screen->virtualGeometry();
    const qreal ratio = virtualDesktop.width() > 0 ? desktop.width() / virtualDesktop.width() : 1.0;
    const QPointF desktopOriginOnScreen = virtualDesktop.topLeft() - QPointF(screen->geometry().topLeft());
    const QRectF inDesktop(localRect.topLeft() - desktopOriginOnScreen, localRect.size());
    // An image of another size than the desktop would crop a wrong or partly empty area.
    if (!QRectF(desktop.rect()).contains(QRectF(inDesktop.topLeft() * ratio, inDesktop.size() * ratio)
                                             .adjusted(0.01, 0.01, -0.01, -0.01)))
        throw Error(QStringLiteral("The Screenshot portal's image does not show the selected area."));
    co_return ScreenImageCropping::crop(desktop, desktopOriginOnScreen, localRect, ratio);
}

} // namespace kavelo
