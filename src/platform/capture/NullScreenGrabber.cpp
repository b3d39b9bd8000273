#include "platform/capture/NullScreenGrabber.h"

#include "core/Error.h"

namespace kavelo {

NullScreenGrabber::NullScreenGrabber(QString reason)
    : m_reason(std::move(reason))
{
}

QString NullScreenGrabber::unavailableReason() const
{
    return m_reason;
}

QList<QImage> NullScreenGrabber::freezeScreens(const QList<QScreen *> &)
{
    return {};
}

void NullScreenGrabber::releaseFrozenScreens() { }

QCoro::Task<QImage> NullScreenGrabber::grabScreenArea(QScreen *, QRectF)
{
    throw Error(QStringLiteral("Screen capture is not available: ") + m_reason + u'.');
    co_return QImage();
}

} // namespace kavelo
