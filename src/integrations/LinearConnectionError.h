#pragma once

#include "core/Error.h"

namespace kavelo {

// What can go wrong talking to Linear beyond the HTTP layer: a GraphQL-level error, a reply
// without the data asked for, or a capture that could not be turned into an uploadable file.
class LinearConnectionError : public Error
{
public:
    enum class Case { requestFailed, invalidResponse, uploadFailed };

    // Linear's own error message, as the first GraphQL error carried it.
    static LinearConnectionError requestFailed(const QString &message);
    static LinearConnectionError invalidResponse();
    static LinearConnectionError uploadFailed();

    Case errorCase() const noexcept { return m_case; }
    // The GraphQL error message for requestFailed, empty otherwise.
    const QString &message() const noexcept { return m_message; }

private:
    LinearConnectionError(Case errorCase, QString description, QString message = {});

    Case m_case;
    QString m_message;
};

} // namespace kavelo
