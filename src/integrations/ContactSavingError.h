#pragma once

#include "core/Error.h"

namespace kavelo {

// The contact could not be handed to any address book.
class ContactSavingError : public Error
{
public:
    enum class Case { accessDenied };

    explicit ContactSavingError(Case errorCase);

    Case errorCase() const noexcept { return m_case; }
    static QString message(Case errorCase);

private:
    Case m_case;
};

} // namespace kavelo
