#pragma once

#include "platform/eds/CalendarEntry.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

namespace kavelo {

// Writes events to the default calendar and reminders to the default task list of Evolution Data
// Server. The libecal calls are blocking D-Bus round trips, so they run on a pool thread while the
// calling coroutine waits on the main thread.
class EdsCalendar
{
public:
    // Adds `entry` as a new VEVENT (event) or VTODO (reminder). Throws EdsError with the server's
    // message when the registry, the calendar or the write fails; nothing is written then.
    static QCoro::Task<> addEntry(CalendarEntry entry);

    // Throws EdsError for an entry no calendar should hold: an event that ends before it starts
    // (iCalendar requires the end not to precede the start, but EDS stores such an event as given).
    static void checkEntry(const CalendarEntry &entry);

    // The same entry as an iCalendar document (for desktops without EDS).
    static QByteArray toICalendar(const CalendarEntry &entry);
};

} // namespace kavelo
