#pragma once

#include "core/Error.h"

namespace kavelo {

// The contact answer had no choices.
class ContactExtractionError : public Error
{
public:
    enum class Case { invalidResponse };

    explicit ContactExtractionError(Case errorCase);

    Case errorCase() const noexcept { return m_case; }
    static QString message(Case errorCase);

private:
    Case m_case;
};

} // namespace kavelo
