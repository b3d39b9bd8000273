#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

namespace kavelo::test {

// A stand-in for xdg-desktop-portal's Settings interface (org.freedesktop.portal.Settings at
// /org/freedesktop/portal/desktop, owned as org.freedesktop.portal.Desktop) on its own connection
// to the session bus. It holds one value, org.freedesktop.appearance color-scheme, answers Read
// as the portal does (the value's variant inside a variant), ReadOne and ReadAll, and announces
// changes with SettingChanged. `silent` makes it never answer, like a hung portal.
class FakeSettingsPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
    Q_PROPERTY(uint version READ version CONSTANT)

public:
    explicit FakeSettingsPortal(QVariant colorScheme);
    ~FakeSettingsPortal() override;

    bool isServing() const { return m_serving; }
    uint version() const { return 2; }
    void setSilent(bool silent) { m_silent = silent; }
    int reads() const { return m_reads; }

    // Stores the value and emits SettingChanged for it.
    void change(const QVariant &colorScheme);
    // Emits SettingChanged for some other key.
    void changeOther(const QString &nameSpace, const QString &key, const QVariant &value);

public Q_SLOTS:
    QDBusVariant Read(const QString &nameSpace, const QString &key, const QDBusMessage &message);
    QDBusVariant ReadOne(const QString &nameSpace, const QString &key, const QDBusMessage &message);

Q_SIGNALS:
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    bool answers(const QString &nameSpace, const QString &key, const QDBusMessage &message);

    QDBusConnection m_connection;
    QVariant m_colorScheme;
    bool m_serving = false;
    bool m_silent = false;
    int m_reads = 0;
};

} // namespace kavelo::test
