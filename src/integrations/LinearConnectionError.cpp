/*
 * Factory functions for each Linear failure case, each with a translated description. Only
 * requestFailed also keeps Linear's raw message.
 */
#include "integrations/LinearConnectionError.h"

#include <QCoreApplication>

namespace kavelo {

LinearConnectionError::LinearConnectionError(Case errorCase, QString description, QString message)
    : Error(std::move(description))
    , m_case(errorCase)
    , m_message(std::move(message))
{
}

LinearConnectionError LinearConnectionError::requestFailed(const QString &message)
{
    // The description wraps Linear's text, so "Team not found" becomes "Linear request failed:
    // Team not found", while message() returns just "Team not found".
    return LinearConnectionError(Case::requestFailed, QCoreApplication::translate("kavelo::LinearConnectionError", "Linear request failed: %1").arg(message), message);
}

LinearConnectionError LinearConnectionError::invalidResponse()
{
    return LinearConnectionError(Case::invalidResponse, QCoreApplication::translate("kavelo::LinearConnectionError", "Linear returned an invalid response."));
}

LinearConnectionError LinearConnectionError::uploadFailed()
{
    return LinearConnectionError(Case::uploadFailed, QCoreApplication::translate("kavelo::LinearConnectionError", "Uploading the file to Linear failed."));
}

} // namespace kavelo
