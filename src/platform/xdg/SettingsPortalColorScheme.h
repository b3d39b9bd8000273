#pragma once

#include "core/ColorSchemePreference.h"

#include <QObject>

class QDBusVariant;

namespace kavelo {

// ColorSchemePreference from the desktop portal's Settings interface: the key "color-scheme" of
// the namespace "org.freedesktop.appearance" (0 no preference, 1 prefer dark, 2 prefer light),
// read once at start with a bounded wait and followed through SettingChanged. GNOME, KDE and the
// GTK portal back ends serve it; Qt 6.4's own themes do not read it. A missing or silent portal
// and values outside the three known ones each give one log line and no preference. Main thread.
class SettingsPortalColorScheme final : public QObject, public ColorSchemePreference
{
    Q_OBJECT
public:
    explicit SettingsPortalColorScheme(int readTimeoutMs = 2000, QObject *parent = nullptr);

    void watch(Listener listener) override;

private Q_SLOTS:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void deliver(const QVariant &value);

    int m_readTimeoutMs;
    Listener m_listener;
    bool m_changeSeen = false;
};

} // namespace kavelo
