#include "platform/capture/PortalScreenGrabber.h"

#include "core/Error.h"
#include "core/ScreenshotCapturingError.h"
#include "platform/capture/PortalRequest.h"
#include "platform/capture/ScreenImageCropping.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QUrl>

namespace kavelo {

using namespace std::chrono_literals;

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
        // The first capture may wait for the user to allow it in a desktop dialog.
        // A statement of its own: GCC 12 mishandles non-trivial temporaries inside co_await.
        QCoro::Task<PortalRequest::Response> sending = PortalRequest::send(call, options, 1, 120s);
        response = co_await sending;
    } catch (const Error &error) {
        throw Error(QStringLiteral("The Screenshot portal failed: ") + error.description());
    }
    if (response.code == 1)
        throw ScreenshotCapturingError(ScreenshotCapturingError::Case::permissionDenied);
    if (response.code != 0)
        throw Error(QStringLiteral("The Screenshot portal refused the screenshot."));

    const QUrl uri(response.results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        throw Error(QStringLiteral("The Screenshot portal returned no image file."));
    QImageReader reader(uri.toLocalFile());
    QImage desktop = reader.read();
    if (desktop.isNull())
        throw Error(QStringLiteral("The Screenshot portal's image could not be read: ")
                    + reader.errorString());
    m_capturedOnce = true;

    // The portal's image shows the whole desktop in device pixels; its scale against the virtual
    // desktop's size in points is the device pixel ratio to crop with.
    const QRectF virtualDesktop = screen->virtualGeometry();
    const qreal ratio = virtualDesktop.width() > 0 ? desktop.width() / virtualDesktop.width() : 1.0;
    const QPointF desktopOriginOnScreen = virtualDesktop.topLeft() - QPointF(screen->geometry().topLeft());
    co_return ScreenImageCropping::crop(desktop, desktopOriginOnScreen, localRect, ratio);
}

} // namespace kavelo
