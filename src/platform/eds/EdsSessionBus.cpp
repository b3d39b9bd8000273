#include "platform/eds/EdsSessionBus.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QRegularExpression>
#include <QStringList>

namespace kavelo {

namespace {

// EDS versions its bus names ("…Sources5", "…AddressBook10", "…Calendar8") and bumps the number
// when an interface changes, so match the stem and accept whichever version is installed.
QString serviceStem(EdsStore store)
{
    switch (store) {
    case EdsStore::addressBook:
        return QStringLiteral("AddressBook");
    case EdsStore::calendar:
    case EdsStore::taskList:
        return QStringLiteral("Calendar");
    }
    return {};
}

QString findService(const QStringList &names, const QString &stem)
{
    const QRegularExpression pattern(QStringLiteral("^org\\.gnome\\.evolution\\.dataserver\\.")
                                     + stem + QStringLiteral("\\d+$"));
    for (const QString &name : names) {
        if (pattern.match(name).hasMatch())
            return name;
    }
    return {};
}

// The registry and factory names for `store` that are running or activatable; empty when either
// is missing.
QStringList requiredServices(EdsStore store)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return {};
    QStringList names = bus.interface()->registeredServiceNames().value();
    names += bus.interface()->activatableServiceNames().value();
    const QString registry = findService(names, QStringLiteral("Sources"));
    const QString factory = findService(names, serviceStem(store));
    if (registry.isEmpty() || factory.isEmpty())
        return {};
    return {registry, factory};
}

} // namespace

bool EdsSessionBus::answers(EdsStore store)
{
    return !requiredServices(store).isEmpty();
}

QCoro::Task<> EdsSessionBus::start(EdsStore store)
{
    const QStringList services = requiredServices(store);
    for (const QString &service : services) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("StartServiceByName"));
        call << service << 0u;
        // The outcome does not matter here: a failed start shows up as the save's own error.
        co_await QDBusConnection::sessionBus().asyncCall(call);
    }
}

} // namespace kavelo
