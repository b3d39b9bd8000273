#include "platform/xdg/PortalRequest.h"

#include "core/Error.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>

#include <memory>

namespace kavelo {

namespace {

QString requestPath(const QString &token)
{
    // The portal's documented rule: /org/freedesktop/portal/desktop/request/SENDER/TOKEN, where
    // SENDER is the caller's unique bus name without the leading ':' and with '.' replaced by '_'.
    QString sender = QDBusConnection::sessionBus().baseService().mid(1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

// The reason a call failed, as one lower-case clause. A desktop without the portal (no portal
// service, or one without this interface) answers with a bus error whose text names D-Bus
// internals; say what it means instead.
QString callFailure(const QDBusMessage &call, const QDBusError &error)
{
    static const QStringList missing{
        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
    };
    const QString portal = call.interface().section(u'.', -1);
    if (missing.contains(error.name()))
        return QStringLiteral("the desktop offers no %1 portal").arg(portal);
    return QStringLiteral("the %1 portal failed: %2")
        .arg(portal, error.message().isEmpty() ? error.name() : error.message());
}

} // namespace

QString PortalRequest::desktopService()
{
    return QStringLiteral("org.freedesktop.portal.Desktop");
}

QString PortalRequest::desktopPath()
{
    return QStringLiteral("/org/freedesktop/portal/desktop");
}

QString PortalRequest::nextToken(const QString &prefix)
{
    static quint64 counter = 0;
    return QStringLiteral("kavelo_%1_%2").arg(prefix).arg(++counter);
}

void PortalRequest::onResponse(uint code, const QVariantMap &results)
{
    Q_EMIT responded(code, results);
}

QCoro::Task<PortalRequest::Response> PortalRequest::send(QDBusMessage call, QVariantMap options,
                                                         int optionsIndex,
                                                         std::chrono::milliseconds timeout)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw Error(QStringLiteral("there is no session bus to reach the desktop portal"));

    const QString token = nextToken(QStringLiteral("request"));
    options.insert(QStringLiteral("handle_token"), token);
    QList<QVariant> arguments = call.arguments();
    arguments.insert(optionsIndex, options);
    call.setArguments(arguments);

    auto request = std::make_unique<PortalRequest>();
    QString path = requestPath(token);
    bus.connect(desktopService(), path, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), request.get(), SLOT(onResponse(uint, QVariantMap)));

    Response response;
    bool answered = false;
    QObject::connect(request.get(), &PortalRequest::responded, request.get(),
                     [&response, &answered](uint code, const QVariantMap &results) {
                         response = {code, results};
                         answered = true;
                     });

    // A statement of its own: GCC 12 mishandles non-trivial temporaries inside co_await.
    QDBusPendingCall pendingCall = bus.asyncCall(call);
    const QDBusPendingReply<QDBusObjectPath> reply = co_await pendingCall;
    if (reply.isError()) {
        bus.disconnect(desktopService(), path, QStringLiteral("org.freedesktop.portal.Request"),
                       QStringLiteral("Response"), request.get(), SLOT(onResponse(uint, QVariantMap)));
        throw Error(callFailure(call, reply.error()));
    }
    // Older portals return a handle other than the predicted one: follow the one returned.
    if (const QString handle = reply.value().path(); handle != path && !answered) {
        bus.disconnect(desktopService(), path, QStringLiteral("org.freedesktop.portal.Request"),
                       QStringLiteral("Response"), request.get(), SLOT(onResponse(uint, QVariantMap)));
        path = handle;
        bus.connect(desktopService(), path, QStringLiteral("org.freedesktop.portal.Request"),
                    QStringLiteral("Response"), request.get(), SLOT(onResponse(uint, QVariantMap)));
    }
    if (!answered) {
        const auto signalled = co_await qCoro(request.get(), &PortalRequest::responded, timeout);
        if (!signalled.has_value()) {
            bus.disconnect(desktopService(), path, QStringLiteral("org.freedesktop.portal.Request"),
                           QStringLiteral("Response"), request.get(), SLOT(onResponse(uint, QVariantMap)));
            // Withdraw the request, so that a dialog the portal may still be showing goes away
            // instead of answering a capture that has already ended.
            bus.asyncCall(QDBusMessage::createMethodCall(desktopService(), path,
                                                         QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Close")));
            throw Error(QStringLiteral("the %1 portal did not answer in time")
                            .arg(call.interface().section(u'.', -1)));
        }
    }
    bus.disconnect(desktopService(), path, QStringLiteral("org.freedesktop.portal.Request"),
                   QStringLiteral("Response"), request.get(), SLOT(onResponse(uint, QVariantMap)));
    co_return response;
}

} // namespace kavelo
