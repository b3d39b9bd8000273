#include "platform/capture/X11ScreenGrabber.h"

#include "core/Error.h"
#include "platform/capture/DesktopEnvironment.h"
#include "platform/capture/ScreenImageCropping.h"
#include "platform/capture/X11Connection.h"

#include <QCoreApplication>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace kavelo {

QString X11ScreenGrabber::unavailableReason() const
{
    return X11Connection::connection() ? QString()
                                       : QStringLiteral("the application is not running on X11");
}

QCoro::Task<QList<QImage>> X11ScreenGrabber::freezeScreens(QList<QScreen *> screens)
{
    // Always frozen on X11, with or without a compositor: without one a window cannot be
    // see-through, and with one the desktop needs a frame to take the closed overlays away before a
    // later grab could see the screen without them. The still avoids both and shows exactly what the
    // user selected on.
    m_stills.clear();
    QList<QRect> nativeRects;
    for (QScreen *screen : screens) {
        const qreal ratio = screen->devicePixelRatio();
        const QRect geometry = screen->geometry();
        nativeRects.append(QRect((QPointF(geometry.topLeft()) * ratio).toPoint(),
                                 (QSizeF(geometry.size()) * ratio).toSize()));
    }
    QList<QImage> images = m_sharedMemory.grab(nativeRects);
    if (images.size() != screens.size()) {
        images.clear();
        for (QScreen *screen : screens)
            images.append(screen->grabWindow(0).toImage());
    }
    for (qsizetype i = 0; i < screens.size(); ++i) {
        images[i].setDevicePixelRatio(screens[i]->devicePixelRatio());
        m_stills.push_back({screens[i], images[i]});
    }
    // Through XWayland (Qt forced onto xcb in a Wayland session) the root window shows none of the
    // Wayland windows: a black still would be captured and reported as a success.
    if (DesktopEnvironment::isWaylandSession()
        && std::all_of(images.cbegin(), images.cend(), [](const QImage &image) { return ScreenImageCropping::isBlank(image); })) {
        m_stills.clear();
        throw Error(QCoreApplication::translate("kavelo::X11ScreenGrabber",
                                                "The screen image came back empty: Kavelo runs through XWayland "
                                                "here, which cannot see Wayland windows. Install qt6-wayland and "
                                                "leave QT_QPA_PLATFORM unset so that it runs as a Wayland client."));
    }
    co_return images;
}

QCoro::Task<> X11ScreenGrabber::requestPermission()
{
    co_return; // X11 lets every client read the screen
}

void X11ScreenGrabber::releaseFrozenScreens()
{
    m_stills.clear();
}

QImage X11ScreenGrabber::cropStill(const QImage &still, const QRectF &localRect, qreal ratio)
{
    const QRect pixels(int(std::floor(localRect.x() * ratio + 1e-6)), int(std::floor(localRect.y() * ratio + 1e-6)),
                       std::max(1, int(localRect.width() * ratio)), std::max(1, int(localRect.height() * ratio)));
    // A large part of a screen is shared with the still rather than copied: copying it is megabytes
    // of fresh pages (8 MB for a full HD part of a 4K screen) faulted in on the GUI thread just
    // before the panel shows. The still's memory then lives as long as the capture does, which
    // costs nothing at the peak (both were held during the copy). A small part, up to a sixteenth
    // of the screen, is copied at little cost so that the whole screen is not kept for it.
    const qint64 area = qint64(pixels.width()) * pixels.height();
    const bool shareable = still.format() == QImage::Format_RGB32 && still.rect().contains(pixels);
    if (!shareable || area * 16 < qint64(still.width()) * still.height())
        return ScreenImageCropping::crop(still, QPointF(), localRect, ratio);
    // Writable, so that Qt never copies it behind our back; nothing else reads the still any more.
    uchar *first = const_cast<uchar *>(still.constBits()) + qsizetype(pixels.y()) * still.bytesPerLine() + pixels.x() * 4;
    QImage shared(first, pixels.width(), pixels.height(), still.bytesPerLine(), QImage::Format_RGB32,
                  [](void *holder) { delete static_cast<QImage *>(holder); }, new QImage(still));
    shared.setDevicePixelRatio(ratio);
    return shared;
}

QCoro::Task<QImage> X11ScreenGrabber::grabScreenArea(QScreen *screen, QRectF localRect)
{
    if (!X11Connection::connection())
        throw Error(QCoreApplication::translate("kavelo::X11ScreenGrabber", "Screen capture is not available: %1.").arg(unavailableReason()));
    const qreal ratio = screen->devicePixelRatio();

    // The still taken when the overlays appeared is what the user selected on; it is good for
    // exactly one capture.
    std::vector<Still> stills;
    stills.swap(m_stills);
    for (const Still &still : stills) {
        if (still.screen == screen && !still.image.isNull())
            co_return cropStill(still.image, localRect, ratio);
    }

    // QScreen::grabWindow on xcb takes coordinates relative to that screen, in points.
    const QRect aligned = localRect.toAlignedRect();
    QImage image = screen->grabWindow(0, aligned.x(), aligned.y(), aligned.width(), aligned.height())
                       .toImage();
    if (image.isNull())
        throw Error(QCoreApplication::translate("kavelo::X11ScreenGrabber", "The X server returned no image of the screen."));
    image.setDevicePixelRatio(ratio);
    co_return ScreenImageCropping::crop(image, aligned.topLeft(), localRect, ratio);
}

} // namespace kavelo
