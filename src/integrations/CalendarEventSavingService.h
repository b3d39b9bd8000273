#pragma once

#include "integrations/CalendarEventSaver.h"
#include "integrations/PermissionsChecker.h"

#include <memory>

namespace kavelo {

struct CalendarEntry;

// CalendarEventSaver over Evolution Data Server: events go to the default calendar, reminders to
// the default task list as to-dos with a due moment. Where EDS does not answer on the session bus,
// the entry goes to the desktop's default handler as an .ics file instead. Main thread only; the
// store calls themselves run on a pool thread.
class CalendarEventSavingService final : public CalendarEventSaver
{
public:
    explicit CalendarEventSavingService(std::shared_ptr<PermissionsChecker> permissionsChecker);

    QCoro::Task<> addEvent(ExtractedCalendarEvent event) override;
    QCoro::Task<> addReminder(ExtractedCalendarEvent event) override;

    // The event as written: title, start and end as given; location and notes only when not
    // empty.
    static CalendarEntry eventEntryFor(const ExtractedCalendarEvent &event);
    // The reminder as written: title; due at the start's local date, hour and minute (seconds
    // dropped); notes only when not empty; no end, no location.
    static CalendarEntry reminderEntryFor(const ExtractedCalendarEvent &event);

private:
    std::shared_ptr<PermissionsChecker> m_permissionsChecker;
};

} // namespace kavelo
