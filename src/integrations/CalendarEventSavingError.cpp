#include "integrations/CalendarEventSavingError.h"

namespace kavelo {

CalendarEventSavingError::CalendarEventSavingError(Case errorCase)
    : Error(message(errorCase))
    , m_case(errorCase)
{
}

QString CalendarEventSavingError::message(Case errorCase)
{
    switch (errorCase) {
    case Case::calendarAccessDenied:
        return QStringLiteral("Kavelo needs permission to add calendar events. Allow access in "
                              "your desktop settings.");
    case Case::remindersAccessDenied:
        return QStringLiteral(
            "Kavelo needs permission to add reminders. Allow access in your desktop settings.");
    }
    return {};
}

} // namespace kavelo
