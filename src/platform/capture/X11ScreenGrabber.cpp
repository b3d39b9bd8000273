#include "platform/capture/X11ScreenGrabber.h"

#include "core/Error.h"
#include "platform/capture/ScreenImageCropping.h"
#include "platform/capture/X11Connection.h"

#include <QPixmap>

namespace kavelo {

QString X11ScreenGrabber::unavailableReason() const
{
    return X11Connection::connection() ? QString()
                                       : QStringLiteral("the application is not running on X11");
}

QList<QImage> X11ScreenGrabber::freezeScreens(const QList<QScreen *> &screens)
{
    m_stills.clear();
    if (X11Connection::isCompositingManagerRunning())
        return {};
    QList<QImage> images;
    for (QScreen *screen : screens) {
        // grabWindow(0) reads the root window inside this screen's geometry, in device pixels.
        QImage image = screen->grabWindow(0).toImage();
        image.setDevicePixelRatio(screen->devicePixelRatio());
        images.append(image);
        m_stills.push_back({screen, image});
    }
    return images;
}

void X11ScreenGrabber::releaseFrozenScreens()
{
    m_stills.clear();
}

QCoro::Task<QImage> X11ScreenGrabber::grabScreenArea(QScreen *screen, QRectF localRect)
{
    if (!X11Connection::connection())
        throw Error(QStringLiteral("Screen capture is not available: ") + unavailableReason() + u'.');
    const qreal ratio = screen->devicePixelRatio();

    // The still taken when the overlays appeared is what the user selected on; it is good for
    // exactly one capture.
    std::vector<Still> stills;
    stills.swap(m_stills);
    for (const Still &still : stills) {
        if (still.screen == screen && !still.image.isNull())
            co_return ScreenImageCropping::crop(still.image, QPointF(), localRect, ratio);
    }

    // QScreen::grabWindow on xcb takes coordinates relative to that screen, in points.
    const QRect aligned = localRect.toAlignedRect();
    QImage image = screen->grabWindow(0, aligned.x(), aligned.y(), aligned.width(), aligned.height())
                       .toImage();
    if (image.isNull())
        throw Error(QStringLiteral("The X server returned no image of the screen."));
    image.setDevicePixelRatio(ratio);
    co_return ScreenImageCropping::crop(image, aligned.topLeft(), localRect, ratio);
}

} // namespace kavelo
