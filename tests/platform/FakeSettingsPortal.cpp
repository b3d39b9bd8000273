/*
 * Serves the portal Settings interface on its own named session-bus connection, holding one
 * color-scheme value set at construction and replaced by change(). Read and ReadOne both go
 * through answers(), which counts every call and decides whether the slot's return value is sent.
 * Silent mode and unknown keys mark the reply delayed, so Qt sends nothing itself. change() stores
 * the value before emitting SettingChanged, so reads made after the signal see the new value.
 */
#include "platform/FakeSettingsPortal.h"

namespace kavelo::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kConnectionName = QStringLiteral("fake-settings-portal");

} // namespace

FakeSettingsPortal::FakeSettingsPortal(QVariant colorScheme)
    : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName))
    , m_colorScheme(std::move(colorScheme))
{
    m_serving = m_connection.isConnected()
        && m_connection.registerObject(kPath, this,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                           | QDBusConnection::ExportAllProperties)
        && m_connection.registerService(kService);
}

FakeSettingsPortal::~FakeSettingsPortal()
{
    m_connection.unregisterService(kService);
    m_connection.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(kConnectionName);
}

void FakeSettingsPortal::change(const QVariant &colorScheme)
{
    m_colorScheme = colorScheme;
    Q_EMIT SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                          QDBusVariant(colorScheme));
}

void FakeSettingsPortal::changeOther(const QString &nameSpace, const QString &key, const QVariant &value)
{
    Q_EMIT SettingChanged(nameSpace, key, QDBusVariant(value));
}

bool FakeSettingsPortal::answers(const QString &nameSpace, const QString &key, const QDBusMessage &message)
{
    ++m_reads;
    // A delayed reply that is never sent leaves the caller waiting until its own timeout, as a
    // hung portal would.
    if (m_silent) {
        message.setDelayedReply(true); // and never reply
        return false;
    }
    // Any key but appearance/color-scheme gets the portal's NotFound error, sent by hand because
    // the reply was marked delayed.
    if (nameSpace != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) {
        message.setDelayedReply(true);
        m_connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                   QStringLiteral("Requested setting not found")));
        return false;
    }
    return true;
}

QDBusVariant FakeSettingsPortal::Read(const QString &nameSpace, const QString &key, const QDBusMessage &message)
{
    if (!answers(nameSpace, key, message))
        return {};
    // Read wraps twice, the value in a variant inside the returned variant; ReadOne below wraps
    // once.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(m_colorScheme)));
}

QDBusVariant FakeSettingsPortal::ReadOne(const QString &nameSpace, const QString &key, const QDBusMessage &message)
{
    if (!answers(nameSpace, key, message))
        return {};
    return QDBusVariant(m_colorScheme);
}

} // namespace kavelo::test
