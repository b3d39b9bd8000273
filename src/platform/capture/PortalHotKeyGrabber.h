#pragma once

#include "platform/capture/HotKeyGrabber.h"

#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

namespace kavelo {

// The hot key through the GlobalShortcuts desktop portal (Wayland): one portal session with the
// single shortcut "captureScreenshot" registered with the preferred trigger, either with the
// session itself (KDE Plasma) or through BindShortcuts, where the desktop may ask the user to
// confirm or change it. Activations arrive as a D-Bus signal on the main thread.
class PortalHotKeyGrabber : public QObject, public HotKeyGrabber
{
    Q_OBJECT
public:
    PortalHotKeyGrabber();
    ~PortalHotKeyGrabber() override;

    QString unavailableReason() const override;
    QCoro::Task<void> grab(QKeyCombination combination, Handler handler) override;
    void release() override;
    bool isReserved(QKeyCombination combination) override;
    bool desktopLacksHotKeys() const override { return m_portalMissing; }

    // The session_handle_token of every launch (see grab()).
    static QString sessionToken();

    // The trigger text of the XDG shortcuts convention ("SHIFT+LOGO+s").
    static QString preferredTrigger(QKeyCombination combination);

private Q_SLOTS:
    void onActivated(const QDBusObjectPath &session, const QString &shortcutId, qulonglong timestamp,
                     const QVariantMap &options);

private:
    void closeSession();

    QString m_session;
    Handler m_handler;
    bool m_subscribed = false;
    bool m_portalMissing = false;
};

} // namespace kavelo
