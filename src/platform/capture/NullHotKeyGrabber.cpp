/*
 * Grabs nothing: reports its reason, fails each grab with it, reserves nothing.
 */
#include "platform/capture/NullHotKeyGrabber.h"

#include "core/Error.h"

namespace kavelo {

NullHotKeyGrabber::NullHotKeyGrabber(QString reason)
    : m_reason(std::move(reason))
{
}

QString NullHotKeyGrabber::unavailableReason() const
{
    return m_reason;
}

QCoro::Task<void> NullHotKeyGrabber::grab(QKeyCombination, Handler)
{
    throw Error(m_reason);
    // Makes grab a coroutine, so the error reaches whoever awaits it.
    co_return;
}

void NullHotKeyGrabber::release() { }

bool NullHotKeyGrabber::isReserved(QKeyCombination)
{
    return false;
}

} // namespace kavelo
