/*
 * Turns the portal's appearance colour-scheme setting into a Scheme for one listener. watch()
 * stores the listener, subscribes to SettingChanged and sends an asynchronous Read. The Read's
 * answer and each matching change both go through deliver(), which unwraps the value, maps it and
 * calls the listener. m_changeSeen orders the two paths, so a late Read answer cannot overwrite a
 * change that came before it.
 */
#include "platform/xdg/SettingsPortalColorScheme.h"

#include "core/ConsoleLog.h"
#include "platform/xdg/XdgLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace kavelo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Read answers a variant holding the value's variant (ReadOne, which does not wrap twice, is too
// new for many desktops); SettingChanged carries the value's variant once.
QVariant unwrapped(QVariant value)
{
    // Strips up to four QDBusVariant layers and stops at the first value that is not one, so the
    // answers of Read and of SettingChanged reach the same plain value.
    for (int depth = 0; depth < 4; ++depth) {
        if (value.metaType() == QMetaType::fromType<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        else
            break;
    }
    return value;
}

} // namespace

SettingsPortalColorScheme::SettingsPortalColorScheme(int readTimeoutMs, QObject *parent)
    : QObject(parent)
    , m_readTimeoutMs(readTimeoutMs)
{
}

void SettingsPortalColorScheme::watch(Listener listener)
{
    m_listener = std::move(listener);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        logLine(lcDesktop,
                QStringLiteral("The desktop's colour scheme is unknown (no session bus): following the palette."));
        return;
    }
    // Subscribing before the Read is sent means that a change made while the Read is pending is
    // still seen.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kNamespace << kKey;
    // Bounded: start-up never waits for a portal that does not answer.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, m_readTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        if (m_changeSeen)
            return; // a change arrived first and is newer
        if (reply.isError()) {
            logLine(lcDesktop, QStringLiteral("The desktop's colour scheme is unknown (%1): following the palette.")
                        .arg(reply.error().message()));
            return;
        }
        deliver(reply.argumentAt(0));
    });
}

void SettingsPortalColorScheme::onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    if (nameSpace != kNamespace || key != kKey)
        return;
    m_changeSeen = true;
    deliver(value.variant());
}

void SettingsPortalColorScheme::deliver(const QVariant &value)
{
    const QVariant plain = unwrapped(value);
    bool ok = false;
    // ok separates an unreadable value from a number. For example, 1 gives dark, 2 gives light and
    // 0 gives no preference with no log line, while 5 or a non-numeric string gives no preference
    // with one log line.
    const uint code = plain.toUInt(&ok);
    Scheme scheme = Scheme::noPreference;
    if (ok && code == 1)
        scheme = Scheme::dark;
    else if (ok && code == 2)
        scheme = Scheme::light;
    else if (!ok || code != 0)
        logLine(lcDesktop, QStringLiteral("The desktop's colour scheme \"%1\" is unknown: following the palette.")
                    .arg(plain.toString()));
    // Without a listener the value is still mapped and logged, but it goes nowhere.
    if (m_listener)
        m_listener(scheme);
}

} // namespace kavelo
