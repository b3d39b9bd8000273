#include "api/APIClient.h"

#include "api/APIClientError.h"
#include "api/NetworkTransportError.h"
#include "api/awaitBoundedReply.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QPointer>

#include <memory>

namespace kavelo {

namespace {

// One access manager per thread, like a shared URL session: it pools connections across clients.
// Parented to the application so it is gone before the application object.
QNetworkAccessManager &sharedNetworkAccessManager()
{
    static thread_local QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Qt's own transfer timeout ends a transfer as cancelled; nothing else cancels ours unless we did.
NetworkTransportError transportError(const QNetworkReply &reply)
{
    switch (reply.error()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return NetworkTransportError(QNetworkReply::TimeoutError, QCoreApplication::translate("kavelo::APIClient", "The request timed out."));
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
        return NetworkTransportError(reply.error(), QCoreApplication::translate("kavelo::APIClient", "Could not connect to the server."));
    case QNetworkReply::RemoteHostClosedError:
        return NetworkTransportError(reply.error(), QCoreApplication::translate("kavelo::APIClient", "The connection closed before the whole answer arrived."));
    default:
        return NetworkTransportError(reply.error(), reply.errorString());
    }
}

} // namespace

QCoro::Task<QByteArray> APIClient::sendRequest(const APIEndpoint &endpoint)
{
    // Built before the first suspension, so a build failure sends nothing and the endpoint is not
    // touched after the caller's statement may have ended.
    const HTTPRequest request = endpoint.makeRequest();
    QNetworkAccessManager &manager = sharedNetworkAccessManager();
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QNetworkReply, DeleteLater> reply(request.body
            ? manager.sendCustomRequest(request.request, request.method, *request.body)
            : manager.sendCustomRequest(request.request, request.method));

    QCoro::Task<BoundedReplyEnd> waiting =
        awaitBoundedReply(reply.get(), APIEndpoint::requestTimeout(), request.maximumResponseBytes);
    const BoundedReplyEnd end = co_await waiting;
    if (end == BoundedReplyEnd::deadlinePassed)
        throw NetworkTransportError(QNetworkReply::TimeoutError, QCoreApplication::translate("kavelo::APIClient", "The request timed out."));
    if (end == BoundedReplyEnd::bodyTooLarge)
        throw NetworkTransportError(QNetworkReply::UnknownContentError,
                                    QCoreApplication::translate("kavelo::APIClient", "The server's answer is larger than expected."));

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() != QNetworkReply::NoError)
            throw transportError(*reply);
        throw APIClientError(APIClientError::Case::responseIsEmpty);
    }
    const int code = status.toInt();
    // For developers (kavelo.api.debug=true): the path, the status and the time, never a header or
    // a body (they carry the device token and the user's capture).
    qCDebug(lcApi).noquote() << request.method << request.request.url().path() << code << clock.elapsed() << "ms";
    if (code < 200 || code > 299)
        throw APIClientError::fromStatusCode(code);
    // The status came, but the body broke off (the server closed early, the connection dropped).
    if (reply->error() != QNetworkReply::NoError)
        throw transportError(*reply);
    QByteArray body = reply->readAll();
    // The stack may also end a cut-off answer without an error: an uncompressed body must be as
    // long as announced.
    bool announced = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (announced && body.size() != length && (encoding.isEmpty() || encoding == "identity"))
        throw NetworkTransportError(QNetworkReply::RemoteHostClosedError,
                                    QCoreApplication::translate("kavelo::APIClient", "The connection closed before the whole answer arrived."));
    co_return body;
}

} // namespace kavelo
