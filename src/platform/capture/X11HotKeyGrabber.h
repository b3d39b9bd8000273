#pragma once

#include "platform/capture/HotKeyGrabber.h"

#include <QAbstractNativeEventFilter>
#include <QList>

#include <memory>

namespace kavelo {

// The hot key as a passive key grab on the X11 root window. Presses arrive as xcb key events in a
// native event filter on the main thread. Installed and removed by the shortcut facility's owner
// through grab()/release(); lives as long as the application object.
class X11HotKeyGrabber : public HotKeyGrabber, public QAbstractNativeEventFilter
{
public:
    X11HotKeyGrabber();
    ~X11HotKeyGrabber() override;

    QString unavailableReason() const override;
    QCoro::Task<void> grab(QKeyCombination combination, Handler handler) override;
    void release() override;
    bool isReserved(QKeyCombination combination) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Grab
    {
        QList<quint8> keycodes;
        quint16 modifiers = 0;
    };

    // Grabs the keycodes of `combination` with every NumLock/CapsLock variant; returns the X error
    // code of the first refused grab (0 when all succeeded) and leaves nothing grabbed on failure.
    int grabCombination(QKeyCombination combination, Grab &grab);
    void ungrab(const Grab &grab);

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_filterInstalled = false;
    bool m_grabbed = false;
    QKeyCombination m_combination;
    Grab m_grab;
    Handler m_handler;
};

} // namespace kavelo
