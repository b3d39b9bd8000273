#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>

#include <chrono>
#include <optional>

namespace kavelo {

using HTTPHeaders = QList<QPair<QByteArray, QByteArray>>;
using QueryItems = QList<QPair<QString, QString>>;

// A request ready to be sent: what makeRequest produces. The request's transfer timeout is the
// deadline, counted from the start of the exchange (not from the last byte received).
struct HTTPRequest
{
    QNetworkRequest request;
    QByteArray method;
    std::optional<QByteArray> body;
    qint64 maximumResponseBytes = 0;
};

// Knows where a request goes and what it carries. Endpoint families (the backend's, Linear's)
// implement the properties; building the request is the same for all of them.
class APIEndpoint
{
public:
    static constexpr int requestTimeoutMilliseconds = 60'000;
    // What an answer may weigh unless its endpoint says otherwise.
    static constexpr qint64 defaultMaximumResponseBytes = 1024 * 1024;

    virtual ~APIEndpoint() = default;

    // The whole exchange's deadline: requestTimeoutMilliseconds, or the positive number of
    // milliseconds in KAVELO_REQUEST_TIMEOUT_MS (tests shorten it to try slow servers quickly).
    static std::chrono::milliseconds requestTimeout();

    virtual QString baseURL() const = 0;
    virtual QString path() const = 0;
    virtual QByteArray method() const = 0;
    virtual std::optional<QueryItems> queryItems() const { return std::nullopt; }
    virtual HTTPHeaders headers() const = 0;
    virtual std::optional<QByteArray> body() const = 0;
    // The largest answer body its caller can use; a longer one is cut off and fails the exchange.
    virtual qint64 maximumResponseBytes() const { return defaultMaximumResponseBytes; }

    // Throws APIEndpointError when the base is not an absolute URL or the result is not a URL.
    HTTPRequest makeRequest() const;
};

} // namespace kavelo
