#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>

#include <optional>

namespace kavelo {

using HTTPHeaders = QList<QPair<QByteArray, QByteArray>>;
using QueryItems = QList<QPair<QString, QString>>;

// A request ready to be sent: what makeRequest produces.
struct HTTPRequest
{
    QNetworkRequest request;
    QByteArray method;
    std::optional<QByteArray> body;
};

// Knows where a request goes and what it carries. Endpoint families (the backend's, Linear's)
// implement the properties; building the request is the same for all of them.
class APIEndpoint
{
public:
    static constexpr int requestTimeoutMilliseconds = 60'000;

    virtual ~APIEndpoint() = default;

    virtual QString baseURL() const = 0;
    virtual QString path() const = 0;
    virtual QByteArray method() const = 0;
    virtual std::optional<QueryItems> queryItems() const { return std::nullopt; }
    virtual HTTPHeaders headers() const = 0;
    virtual std::optional<QByteArray> body() const = 0;

    // Throws APIEndpointError when the base is not an absolute URL or the result is not a URL.
    HTTPRequest makeRequest() const;
};

} // namespace kavelo
