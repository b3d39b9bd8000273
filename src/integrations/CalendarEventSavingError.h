#pragma once

#include "core/Error.h"

namespace kavelo {

// The event or reminder could not be handed to any calendar.
class CalendarEventSavingError : public Error
{
public:
    enum class Case { calendarAccessDenied, remindersAccessDenied };

    explicit CalendarEventSavingError(Case errorCase);

    Case errorCase() const noexcept { return m_case; }
    static QString message(Case errorCase);

private:
    Case m_case;
};

} // namespace kavelo
