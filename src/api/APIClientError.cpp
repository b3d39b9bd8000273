/*
 * Turns an HTTP status outside the success range, or a reply with no status, into a typed error
 * whose text is the translated message for its case. Every public constructor and factory goes
 * through the private two-argument constructor, which computes the message first and then stores
 * case and status. Only the unexpectedStatusCode route passes a real status code; every other case
 * stores 0.
 */
#include "api/APIClientError.h"

#include <QCoreApplication>

namespace kavelo {

// A case built without a status stores 0, which message ignores for every case except
// unexpectedStatusCode.
APIClientError::APIClientError(Case errorCase)
    : APIClientError(errorCase, 0)
{
}

APIClientError::APIClientError(Case errorCase, int statusCode)
    : Error(message(errorCase, statusCode))
    , m_case(errorCase)
    , m_statusCode(statusCode)
{
}

APIClientError APIClientError::unexpectedStatusCode(int code)
{
    return APIClientError(Case::unexpectedStatusCode, code);
}

APIClientError APIClientError::fromStatusCode(int code)
{
    // Six statuses have their own case; any other, for example 404 or 503, becomes
    // unexpectedStatusCode with the code kept, so its message ends "status code 404".
    switch (code) {
    case 400:
        return APIClientError(Case::badRequest);
    case 401:
        return APIClientError(Case::unauthorized);
    case 403:
        return APIClientError(Case::forbidden);
    case 422:
        return APIClientError(Case::unprocessableEntity);
    case 429:
        return APIClientError(Case::tooManyRequests);
    case 500:
        return APIClientError(Case::internalServerError);
    default:
        return unexpectedStatusCode(code);
    }
}

// Called from the constructor's initializer list before the members are set, so it takes the case
// and status as arguments instead of reading them.
QString APIClientError::message(Case errorCase, int statusCode)
{
    switch (errorCase) {
    case Case::unexpectedStatusCode:
        return QCoreApplication::translate("kavelo::APIClientError", "An unexpected error occurred. Server responded with status code %1.")
            .arg(statusCode);
    case Case::responseIsEmpty:
        return QCoreApplication::translate("kavelo::APIClientError", "The server didn't respond with any data.");
    case Case::badRequest:
        return QCoreApplication::translate("kavelo::APIClientError", "The request was malformed or invalid. Please check your input and try again.");
    case Case::unauthorized:
        return QCoreApplication::translate("kavelo::APIClientError", "This device could not be verified. Please try again, and contact support if the problem persists.");
    case Case::forbidden:
        return QCoreApplication::translate("kavelo::APIClientError", "You don’t have permission to access this resource.");
    case Case::unprocessableEntity:
        return QCoreApplication::translate("kavelo::APIClientError", "The server couldn’t process your request. Please review your data and try again.");
    case Case::tooManyRequests:
        return QCoreApplication::translate("kavelo::APIClientError", "You've reached your monthly usage limit. It resets at the start of the next month.");
    case Case::internalServerError:
        return QCoreApplication::translate("kavelo::APIClientError", "The server encountered an error. Please try again later.");
    }
    // Reached only for a Case value outside the listed enumerators, which gives an empty message.
    return {};
}

} // namespace kavelo
