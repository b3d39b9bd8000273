#pragma once

#include "platform/capture/HotKeyGrabber.h"

namespace kavelo {

// Stands in where the desktop offers no way to grab a system-wide key: grab() fails with the reason
// so the user learns to bind `kavelo capture` in the desktop's own keyboard settings.
class NullHotKeyGrabber : public HotKeyGrabber
{
public:
    explicit NullHotKeyGrabber(QString reason);

    QString unavailableReason() const override;
    QCoro::Task<void> grab(QKeyCombination combination, Handler handler) override;
    void release() override;
    bool isReserved(QKeyCombination combination) override;

private:
    QString m_reason;
};

} // namespace kavelo
