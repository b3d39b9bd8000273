/*
 * Turns each CalendarEventSavingError case into a translated message asking the user to allow
 * calendar or reminder access; the constructor hands that text to the Error base and keeps the
 * case for callers to inspect.
 */
#include "integrations/CalendarEventSavingError.h"

#include <QCoreApplication>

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
        return QCoreApplication::translate("kavelo::CalendarEventSavingError",
                                           "Kavelo needs permission to add calendar events. Allow access in your "
                                           "desktop settings.");
    case Case::remindersAccessDenied:
        return QCoreApplication::translate("kavelo::CalendarEventSavingError",
                                           "Kavelo needs permission to add reminders. Allow access in your desktop "
                                           "settings.");
    }
    // A value outside the two listed cases gets an empty message.
    return {};
}

} // namespace kavelo
