#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <any>
#include <optional>

namespace kavelo {

// Talks to Linear's GraphQL API with the user's personal API key. Holds nothing between calls;
// the key is passed in by the caller every time. Main thread only; each call suspends while the
// network runs and resumes on the main thread.
//
// Failures: LinearConnectionError (GraphQL errors, missing data), APIClientError / APIEndpointError
// (HTTP status, bad address), DecodingError, NetworkTransportError.
//
// Awaited calls here and in callers are statements of their own: GCC 12 destroys non-trivial
// temporaries inside a co_await expression twice.
class LinearConnector
{
public:
    virtual ~LinearConnector() = default;

    // Sends a document without variables; returns the reply's "data" as Data, a record with
    // `static Data fromJson(const QJsonObject &)`.
    template<typename Data>
    QCoro::Task<Data> performQuery(QString document, QString apiKey)
    {
        QCoro::Task<std::any> call = performGraphQL(std::move(document), std::nullopt, std::move(apiKey),
                                                    &decodeData<Data>);
        std::any data = co_await call;
        co_return std::any_cast<Data>(std::move(data));
    }

    // Sends a document with variables (a record with `QJsonObject toJson() const`).
    template<typename Data, typename Variables>
    QCoro::Task<Data> performRequest(QString document, Variables variables, QString apiKey)
    {
        QJsonObject encoded = variables.toJson();
        QCoro::Task<std::any> call = performGraphQL(std::move(document), std::move(encoded), std::move(apiKey),
                                                    &decodeData<Data>);
        std::any data = co_await call;
        co_return std::any_cast<Data>(std::move(data));
    }

    // Uploads PNG bytes as a Linear file asset; returns the address Linear serves it under.
    virtual QCoro::Task<QUrl> uploadImage(QByteArray png, QString apiKey) = 0;

protected:
    // Virtual functions cannot be templates, so the typed calls above meet the implementation
    // here: the data record travels type-erased and `decodeData` builds it from the "data" object
    // (throwing DecodingError) while the whole reply is decoded.
    using DataDecoder = std::any (*)(const QJsonObject &data);

    template<typename Data>
    static std::any decodeData(const QJsonObject &data)
    {
        return Data::fromJson(data);
    }

    // No `variables`: the envelope is a plain query.
    virtual QCoro::Task<std::any> performGraphQL(QString document, std::optional<QJsonObject> variables,
                                                 QString apiKey, DataDecoder decodeData) = 0;
};

} // namespace kavelo
