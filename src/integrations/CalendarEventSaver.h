#pragma once

#include "ai/catalog/ExtractedCalendarEvent.h"

#include <QCoro/QCoroTask>

namespace kavelo {

// Adds an extracted (and user-edited) event to the user's calendar, or makes a reminder of it.
// Main thread only.
class CalendarEventSaver
{
public:
    virtual ~CalendarEventSaver() = default;

    // Throws CalendarEventSavingError when no calendar can take the entry, or the store's own
    // error when the write fails; in both cases nothing is written.
    virtual QCoro::Task<> addEvent(ExtractedCalendarEvent event) = 0;
    virtual QCoro::Task<> addReminder(ExtractedCalendarEvent event) = 0;
};

} // namespace kavelo
