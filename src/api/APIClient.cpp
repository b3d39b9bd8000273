#include "api/APIClient.h"

#include "api/APIClientError.h"
#include "api/NetworkTransportError.h"

#include <QCoreApplication>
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

QString transportErrorDescription(const QNetworkReply &reply)
{
    switch (reply.error()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // raised by the transfer timeout
        return QStringLiteral("The request timed out.");
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Could not connect to the server.");
    default:
        return reply.errorString();
    }
}

} // namespace

QCoro::Task<QByteArray> APIClient::sendRequest(const APIEndpoint &endpoint)
{
    // Built before the first suspension, so a build failure sends nothing and the endpoint is not
    // touched after the caller's statement may have ended.
    const HTTPRequest request = endpoint.makeRequest();
    QNetworkAccessManager &manager = sharedNetworkAccessManager();
    std::unique_ptr<QNetworkReply, DeleteLater> reply(request.body
            ? manager.sendCustomRequest(request.request, request.method, *request.body)
            : manager.sendCustomRequest(request.request, request.method));

    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() != QNetworkReply::NoError)
            throw NetworkTransportError(reply->error(), transportErrorDescription(*reply));
        throw APIClientError(APIClientError::Case::responseIsEmpty);
    }
    const int code = status.toInt();
    if (code < 200 || code > 299)
        throw APIClientError::fromStatusCode(code);
    co_return reply->readAll();
}

} // namespace kavelo
