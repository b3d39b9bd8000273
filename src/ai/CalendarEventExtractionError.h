#pragma once

#include "core/Error.h"

namespace kavelo {

// The event answer had no choices, or a date in neither accepted form (reported as such, not as a
// decoding error, so the user learns what was wrong).
class CalendarEventExtractionError : public Error
{
public:
    enum class Case { invalidResponse, invalidDateFormat };

    explicit CalendarEventExtractionError(Case errorCase);

    Case errorCase() const noexcept { return m_case; }
    static QString message(Case errorCase);

private:
    Case m_case;
};

} // namespace kavelo
