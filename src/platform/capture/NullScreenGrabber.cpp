/*
 * Screen grabber with no capture mechanism: each capture and permission request throws an Error
 * wrapping the stored reason, and releasing frozen screens has nothing to undo.
 */
#include "platform/capture/NullScreenGrabber.h"

#include "core/Error.h"

#include <QCoreApplication>

namespace kavelo {

NullScreenGrabber::NullScreenGrabber(QString reason)
    : m_reason(std::move(reason))
{
}

QString NullScreenGrabber::unavailableReason() const
{
    return m_reason;
}

QCoro::Task<QList<QImage>> NullScreenGrabber::freezeScreens(QList<QScreen *>)
{
    // Said before the overlays appear: selecting an area that cannot be captured helps nobody.
    throw Error(QCoreApplication::translate("kavelo::NullScreenGrabber", "Screen capture is not available: %1.").arg(m_reason));
    co_return {};
}

QCoro::Task<> NullScreenGrabber::requestPermission()
{
    // Permission cannot help here, so this fails too instead of appearing granted.
    throw Error(QCoreApplication::translate("kavelo::NullScreenGrabber", "Screen capture is not available: %1.").arg(m_reason));
    co_return;
}

void NullScreenGrabber::releaseFrozenScreens() { }

QCoro::Task<QImage> NullScreenGrabber::grabScreenArea(QScreen *, QRectF)
{
    throw Error(QCoreApplication::translate("kavelo::NullScreenGrabber", "Screen capture is not available: %1.").arg(m_reason));
    // Only makes this a coroutine; the error reaches whoever awaits the task.
    co_return QImage();
}

} // namespace kavelo
