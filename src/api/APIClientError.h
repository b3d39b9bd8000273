#pragma once

#include "core/Error.h"

namespace kavelo {

// A failure reported by the server through its status code, or a reply that was not HTTP.
class APIClientError : public Error
{
public:
    enum class Case {
        unexpectedStatusCode,
        responseIsEmpty,
        badRequest,
        unauthorized,
        forbidden,
        unprocessableEntity,
        tooManyRequests,
        internalServerError,
    };

    explicit APIClientError(Case errorCase);
    static APIClientError unexpectedStatusCode(int code);
    // Maps a status outside 200…299 to its case.
    static APIClientError fromStatusCode(int code);

    Case errorCase() const noexcept { return m_case; }
    // The status code for unexpectedStatusCode, 0 otherwise.
    int statusCode() const noexcept { return m_statusCode; }

private:
    APIClientError(Case errorCase, int statusCode);
    static QString message(Case errorCase, int statusCode);

    Case m_case;
    int m_statusCode;
};

} // namespace kavelo
