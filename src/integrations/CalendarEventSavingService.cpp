/*
 * Writes an extracted event as a calendar event or a reminder. After the matching permission is
 * requested and the entry is checked, the entry goes to the calendar store when access is granted.
 * Otherwise it goes to the desktop as a temporary .ics file. Only a failed hand-off throws the
 * denied case. addEvent and addReminder differ only in the permission, the entry, the file name
 * and the error case.
 */
#include "integrations/CalendarEventSavingService.h"

#include "integrations/CalendarEventSavingError.h"
#include "platform/eds/CalendarEntry.h"
#include "platform/eds/DesktopHandOff.h"
#include "platform/eds/EdsCalendar.h"

namespace kavelo {

namespace {

// Empty text becomes no value, so an empty location or notes field is left out of the entry rather
// than written blank.
std::optional<QString> unlessEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QCoro::Task<> save(std::shared_ptr<PermissionsChecker> permissions, SystemPermission permission,
                   CalendarEntry entry, QString handOffName,
                   CalendarEventSavingError::Case deniedCase)
{
    // Awaited before the status is read below, so the branch sees the outcome of this request.
    co_await permissions->requestAccess(permission);
    // Refused before either destination sees it, so no inverted event lands anywhere.
    EdsCalendar::checkEntry(entry);
    if (permissions->status(permission) == PermissionStatus::granted) {
        co_await EdsCalendar::addEntry(entry);
        co_return;
    }
    // No calendar server: let the desktop's calendar program import the entry.
    if (!DesktopHandOff::openAsTemporaryFile(EdsCalendar::toICalendar(entry), handOffName,
                                             QStringLiteral("ics")))
        throw CalendarEventSavingError(deniedCase);
}

} // namespace

CalendarEventSavingService::CalendarEventSavingService(
    std::shared_ptr<PermissionsChecker> permissionsChecker)
    : m_permissionsChecker(std::move(permissionsChecker))
{
}

CalendarEntry CalendarEventSavingService::eventEntryFor(const ExtractedCalendarEvent &event)
{
    CalendarEntry entry;
    entry.kind = CalendarEntry::Kind::event;
    entry.title = event.title;
    entry.start = event.startDate;
    entry.end = event.endDate;
    entry.location = unlessEmpty(event.location);
    entry.notes = unlessEmpty(event.notes);
    return entry;
}

CalendarEntry CalendarEventSavingService::reminderEntryFor(const ExtractedCalendarEvent &event)
{
    // Converted to local time first, so the due date and hour are the ones the user sees: a start
    // of 09:00:45 UTC in a UTC+2 zone is due at 11:00:00 local, with seconds and milliseconds
    // dropped by the hour-and-minute QTime.
    const QDateTime local = event.startDate.toLocalTime();
    CalendarEntry entry;
    entry.kind = CalendarEntry::Kind::reminder;
    entry.title = event.title;
    entry.due = QDateTime(local.date(), QTime(local.time().hour(), local.time().minute()),
                          Qt::LocalTime);
    entry.notes = unlessEmpty(event.notes);
    return entry;
}

QCoro::Task<> CalendarEventSavingService::addEvent(ExtractedCalendarEvent event)
{
    return save(m_permissionsChecker, SystemPermission::calendars, eventEntryFor(event),
                QStringLiteral("kavelo-event"),
                CalendarEventSavingError::Case::calendarAccessDenied);
}

QCoro::Task<> CalendarEventSavingService::addReminder(ExtractedCalendarEvent event)
{
    return save(m_permissionsChecker, SystemPermission::reminders, reminderEntryFor(event),
                QStringLiteral("kavelo-reminder"),
                CalendarEventSavingError::Case::remindersAccessDenied);
}

} // namespace kavelo
