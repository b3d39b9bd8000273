// GLib headers first: Qt's keyword macros (signals, slots) would break them.
#include <libecal/libecal.h>

#include "platform/eds/EdsCalendar.h"

#include "platform/eds/EdsError.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace kavelo {

namespace {

// Moments are written in UTC: the same instant in every zone, with no VTIMEZONE to carry along.
ICalTime *utcTime(const QDateTime &moment)
{
    // Milliseconds are dropped by toSecsSinceEpoch, and the 0 marks a date-time rather than a
    // whole-day date, so 10:30:15.900 local becomes the UTC instant at 10:30:15.
    return i_cal_time_new_from_timet_with_zone(static_cast<time_t>(moment.toSecsSinceEpoch()), 0,
                                               i_cal_timezone_get_utc_timezone());
}

// A new VEVENT or VTODO with the entry's fields; the caller owns it.
ICalComponent *makeComponent(const CalendarEntry &entry)
{
    const bool isEvent = entry.kind == CalendarEntry::Kind::event;
    // Only two kinds exist, so anything that is not an event is written as a VTODO.
    ICalComponent *component = isEvent ? i_cal_component_new_vevent() : i_cal_component_new_vtodo();

    // A fresh UID on every call: calling toICalendar twice for one entry yields two documents that
    // a calendar would import as two separate entries.
    gchar *uid = e_util_generate_uid();
    i_cal_component_set_uid(component, uid);
    g_free(uid);

    // DTSTAMP records when the component was built, not when the entry takes place.
    ICalTime *stamp = utcTime(QDateTime::currentDateTimeUtc());
    i_cal_component_set_dtstamp(component, stamp);
    g_object_unref(stamp);

    // The summary is always written, even when the title is empty, while location and notes below
    // are written only when the optional is engaged; an engaged empty string still produces an
    // empty property.
    i_cal_component_set_summary(component, entry.title.toUtf8().constData());
    if (isEvent) {
        ICalTime *start = utcTime(entry.start);
        ICalTime *end = utcTime(entry.end);
        i_cal_component_set_dtstart(component, start);
        i_cal_component_set_dtend(component, end);
        g_object_unref(start);
        g_object_unref(end);
    } else {
        // A reminder carries only DUE; its start and end are ignored, just as an event ignores
        // due.
        ICalTime *due = utcTime(entry.due);
        i_cal_component_set_due(component, due);
        g_object_unref(due);
    }
    if (entry.location)
        i_cal_component_set_location(component, entry.location->toUtf8().constData());
    if (entry.notes)
        i_cal_component_set_description(component, entry.notes->toUtf8().constData());
    return component;
}

// Takes ownership of `error` and frees it; the fallback text is used when no error or no message
// came back.
QString takeMessage(GError *error, const char *fallback)
{
    const QString message = error && error->message ? QString::fromUtf8(error->message)
                                                    : QString::fromUtf8(fallback);
    g_clear_error(&error);
    return message;
}

// Runs on a pool thread. Empty on success, otherwise the failure's message.
QString addEntryBlocking(const CalendarEntry &entry)
{
    const bool isEvent = entry.kind == CalendarEntry::Kind::event;
    GError *error = nullptr;
    ESourceRegistry *registry = e_source_registry_new_sync(nullptr, &error);
    if (!registry)
        return takeMessage(error, "The calendar registry is not available.");
    // The ref_default call returns a reference of its own, so the registry can be released at
    // once. Every reference is dropped as soon as the next step has its result, so each early
    // return leaves nothing held.
    ESource *source = isEvent ? e_source_registry_ref_default_calendar(registry)
                              : e_source_registry_ref_default_task_list(registry);
    g_object_unref(registry);
    if (!source)
        return isEvent ? QCoreApplication::translate("kavelo::EdsCalendar", "There is no default calendar.")
                       : QCoreApplication::translate("kavelo::EdsCalendar", "There is no default task list.");

    // (guint32)-1: wait as long as the backend needs to come online instead of failing early.
    EClient *client = e_cal_client_connect_sync(
        source, isEvent ? E_CAL_CLIENT_SOURCE_TYPE_EVENTS : E_CAL_CLIENT_SOURCE_TYPE_TASKS,
        static_cast<guint32>(-1), nullptr, &error);
    g_object_unref(source);
    if (!client)
        return takeMessage(error, "The calendar could not be opened.");

    ICalComponent *component = makeComponent(entry);
    gchar *uid = nullptr;
    const gboolean created = e_cal_client_create_object_sync(E_CAL_CLIENT(client), component,
                                                             E_CAL_OPERATION_FLAG_NONE, &uid,
                                                             nullptr, &error);
    // The UID the server assigns is not needed and is freed straight away.
    g_free(uid);
    g_object_unref(component);
    g_object_unref(client);
    return created ? QString() : takeMessage(error, "The calendar entry could not be added.");
}

} // namespace

void EdsCalendar::checkEntry(const CalendarEntry &entry)
{
    // Only events are checked, and QDateTime compares instants: a start at 10:00 with an end at
    // 09:00 throws, while equal start and end pass. Reminders are never rejected.
    if (entry.kind == CalendarEntry::Kind::event && entry.end < entry.start)
        throw EdsError(QCoreApplication::translate("kavelo::EdsCalendar", "The start date must be before the end date."));
}

QCoro::Task<> EdsCalendar::addEntry(CalendarEntry entry)
{
    // The check runs on the calling thread before any D-Bus work, so an invalid entry never
    // reaches the server.
    checkEntry(entry);
    const QString failure = co_await QtConcurrent::run(addEntryBlocking, entry);
    if (!failure.isEmpty())
        throw EdsError(failure);
}

QByteArray EdsCalendar::toICalendar(const CalendarEntry &entry)
{
    // This path never calls checkEntry, so an event that ends before it starts is still written
    // out as given.
    ICalComponent *calendar = i_cal_component_new_vcalendar();
    i_cal_component_take_property(calendar, i_cal_property_new_version("2.0"));
    i_cal_component_take_property(calendar, i_cal_property_new_prodid("-//Kavelo//Kavelo//EN"));
    // The calendar takes ownership of the new component, so releasing the calendar below frees
    // both.
    i_cal_component_take_component(calendar, makeComponent(entry));
    gchar *text = i_cal_component_as_ical_string(calendar);
    const QByteArray document(text);
    g_free(text);
    g_object_unref(calendar);
    return document;
}

} // namespace kavelo
