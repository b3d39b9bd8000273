#pragma once

#include "api/APIEndpoint.h"
#include "api/ApiLog.h"
#include "core/ConsoleLog.h"
#include "core/DecodingError.h"

#include <QCoro/QCoroTask>

namespace kavelo {

// Sends an endpoint's request and decodes the JSON answer into a record. Services that talk HTTP
// derive from it; it keeps no state (no session, cache or retry) of its own. Main thread only: the
// transfer runs on the HTTP stack's threads and the task resumes on the main thread.
//
// A response record is any type with `static Record decode(const QByteArray &body)` that throws
// DecodingError for an empty, non-JSON or wrongly shaped body.
class APIClient
{
public:
    virtual ~APIClient() = default;

    template<typename Response>
    QCoro::Task<Response> send(const APIEndpoint &endpoint) const
    {
        const QByteArray body = co_await sendRequest(endpoint);
        co_return decodeResponse<Response>(body);
    }

    // Performs the exchange and returns the body of a 2xx answer. Throws APIEndpointError (nothing
    // sent), NetworkTransportError, or APIClientError for any other status.
    static QCoro::Task<QByteArray> sendRequest(const APIEndpoint &endpoint);

    template<typename Response>
    static Response decodeResponse(const QByteArray &body)
    {
        try {
            return Response::decode(body);
        } catch (const DecodingError &error) {
            logLine(lcApi, error.description());
            throw;
        }
    }
};

} // namespace kavelo
