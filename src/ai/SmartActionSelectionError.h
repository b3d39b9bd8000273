#pragma once

#include "core/Error.h"

namespace kavelo {

// The model's selection answer had no choices.
class SmartActionSelectionError : public Error
{
public:
    enum class Case { invalidResponse };

    explicit SmartActionSelectionError(Case errorCase);

    Case errorCase() const noexcept { return m_case; }
    static QString message(Case errorCase);

private:
    Case m_case;
};

} // namespace kavelo
