#include "integrations/LinearConnectionError.h"

namespace kavelo {

LinearConnectionError::LinearConnectionError(Case errorCase, QString description, QString message)
    : Error(std::move(description))
    , m_case(errorCase)
    , m_message(std::move(message))
{
}

LinearConnectionError LinearConnectionError::requestFailed(const QString &message)
{
    return LinearConnectionError(Case::requestFailed, QStringLiteral("Linear request failed: ") + message, message);
}

LinearConnectionError LinearConnectionError::invalidResponse()
{
    return LinearConnectionError(Case::invalidResponse, QStringLiteral("Linear returned an invalid response."));
}

LinearConnectionError LinearConnectionError::uploadFailed()
{
    return LinearConnectionError(Case::uploadFailed, QStringLiteral("Uploading the file to Linear failed."));
}

} // namespace kavelo
