#pragma once

#include "core/Error.h"

namespace kavelo {

// Evolution Data Server refused or failed an operation; the description is the server's message.
class EdsError : public Error
{
public:
    enum class Case { storeFailed };

    explicit EdsError(const QString &message);

    Case errorCase() const noexcept { return Case::storeFailed; }
};

} // namespace kavelo
