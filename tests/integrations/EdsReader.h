/*
 * Reads contacts, events and tasks back from the default Evolution Data Server address book,
 * calendar and task list into plain Qt structs that tests can compare. storedContacts and
 * storedComponents follow the same path: open a source registry, take a reference to the default
 * source, connect a client synchronously, fetch every record, copy fields out through the detail
 * helpers, then release each GObject reference they took. If the registry or the client cannot be
 * had, the result is an empty list, because nothing gets fetched. Times come back as UTC QDateTime
 * values, and missing ones as nullopt.
 */
#pragma once

// Reads back what the savers wrote, straight from Evolution Data Server through libebook/libecal,
// so the tests see the stored records rather than our own view of them. Include before any Qt
// header (GLib uses Qt's keyword names); the test is built with QT_NO_KEYWORDS.
#include <libebook/libebook.h>
#include <libecal/libecal.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavelo::test {

// emailTypes[i] belongs to emails[i], and phoneTypes[i] belongs to phones[i].
struct StoredContact
{
    QString givenName;
    QString familyName;
    QString fullName;
    QString organization;
    QString jobTitle;
    QStringList emails;       // in stored order
    QStringList emailTypes;   // TYPE parameter of each e-mail
    QStringList phones;
    QStringList phoneTypes;
};

// An optional field is nullopt when the property is absent, so tests can tell "unset" from
// "empty".
struct StoredComponent
{
    QString kind; // "VEVENT" or "VTODO"
    QString summary;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    std::optional<QDateTime> due;
    std::optional<QString> location;
    std::optional<QString> description;
};

namespace detail {

// A null C string becomes a null QString, so absent vCard fields compare equal to QString().
inline QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// Values of the TYPE parameter are upper-cased and joined with commas, so "work" and "internet"
// become "WORK,INTERNET"; with no TYPE the result is an empty string.
inline QString typesOf(EVCardAttribute *attribute)
{
    GList *values = e_vcard_attribute_get_param(attribute, EVC_TYPE);
    QStringList types;
    for (GList *v = values; v; v = v->next)
        types << QString::fromUtf8(static_cast<const char *>(v->data)).toUpper();
    return types.join(QLatin1Char(','));
}

// Takes over one reference to time and releases it on every path, which matches the owned objects
// that the dtstart, dtend and due getters hand over.
inline std::optional<QDateTime> moment(ICalTime *time)
{
    if (!time || i_cal_time_is_null_time(time)) {
        if (time)
            g_object_unref(time);
        return std::nullopt;
    }
    // A time without a zone is read as UTC; a zoned 14:05 in Europe/Berlin on a March day in
    // standard time comes out as 13:05 UTC.
    const time_t seconds = i_cal_time_as_timet_with_zone(
        time, i_cal_time_get_timezone(time) ? i_cal_time_get_timezone(time)
                                            : i_cal_timezone_get_utc_timezone());
    g_object_unref(time);
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), Qt::UTC);
}

inline ESourceRegistry *registry()
{
    // Synchronous, with no cancellable and the error ignored; on failure it gives null, which both
    // callers check.
    return e_source_registry_new_sync(nullptr, nullptr);
}

} // namespace detail

inline QList<StoredContact> storedContacts()
{
    QList<StoredContact> result;
    ESourceRegistry *registry = detail::registry();
    if (!registry)
        return result;
    ESource *source = e_source_registry_ref_default_address_book(registry);
    // -1 cast to guint32 is the largest possible wait for the backend to connect.
    EClient *client = e_book_client_connect_sync(source, static_cast<guint32>(-1), nullptr, nullptr);
    GSList *contacts = nullptr;
    if (client) {
        EBookQuery *query = e_book_query_any_field_contains("");
        // get_contacts_sync takes the query as its s-expression string, so the string is made
        // first and freed right after.
        gchar *sexp = e_book_query_to_string(query);
        e_book_client_get_contacts_sync(E_BOOK_CLIENT(client), sexp, &contacts, nullptr, nullptr);
        g_free(sexp);
        e_book_query_unref(query);
    }
    for (GSList *c = contacts; c; c = c->next) {
        EContact *contact = E_CONTACT(c->data);
        StoredContact stored;
        stored.givenName = detail::text(static_cast<const char *>(e_contact_get_const(contact, E_CONTACT_GIVEN_NAME)));
        stored.familyName = detail::text(static_cast<const char *>(e_contact_get_const(contact, E_CONTACT_FAMILY_NAME)));
        stored.fullName = detail::text(static_cast<const char *>(e_contact_get_const(contact, E_CONTACT_FULL_NAME)));
        stored.organization = detail::text(static_cast<const char *>(e_contact_get_const(contact, E_CONTACT_ORG)));
        stored.jobTitle = detail::text(static_cast<const char *>(e_contact_get_const(contact, E_CONTACT_TITLE)));
        // Walks the raw vCard attributes rather than e_contact fields, so each EMAIL and TEL keeps
        // its own TYPE and its stored order.
        for (GList *a = e_vcard_get_attributes(E_VCARD(contact)); a; a = a->next) {
            auto *attribute = static_cast<EVCardAttribute *>(a->data);
            // Names are compared upper-cased, so lower-case property names also match.
            const QString name = detail::text(e_vcard_attribute_get_name(attribute)).toUpper();
            if (name != QStringLiteral("EMAIL") && name != QStringLiteral("TEL"))
                continue;
            gchar *value = e_vcard_attribute_get_value(attribute);
            if (name == QStringLiteral("EMAIL")) {
                stored.emails << detail::text(value);
                stored.emailTypes << detail::typesOf(attribute);
            } else if (name == QStringLiteral("TEL")) {
                stored.phones << detail::text(value);
                stored.phoneTypes << detail::typesOf(attribute);
            }
            g_free(value);
        }
        result << stored;
    }
    // Each contact is unrefed only after all of its fields have been copied into QStrings.
    g_slist_free_full(contacts, g_object_unref);
    if (client)
        g_object_unref(client);
    if (source)
        g_object_unref(source);
    g_object_unref(registry);
    return result;
}

// Every VEVENT of the default calendar (`tasks` false) or VTODO of the default task list.
inline QList<StoredComponent> storedComponents(bool tasks)
{
    QList<StoredComponent> result;
    ESourceRegistry *registry = detail::registry();
    if (!registry)
        return result;
    ESource *source = tasks ? e_source_registry_ref_default_task_list(registry)
                            : e_source_registry_ref_default_calendar(registry);
    // The client's source type follows tasks, so a task list is never opened as an events client.
    EClient *client = e_cal_client_connect_sync(
        source, tasks ? E_CAL_CLIENT_SOURCE_TYPE_TASKS : E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
        static_cast<guint32>(-1), nullptr, nullptr);
    GSList *objects = nullptr;
    if (client)
        e_cal_client_get_object_list_sync(E_CAL_CLIENT(client), "#t", &objects, nullptr, nullptr);
    for (GSList *o = objects; o; o = o->next) {
        auto *component = static_cast<ICalComponent *>(o->data);
        StoredComponent stored;
        // Anything that is not a VTODO is recorded as "VEVENT".
        stored.kind = i_cal_component_isa(component) == I_CAL_VTODO_COMPONENT
                          ? QStringLiteral("VTODO")
                          : QStringLiteral("VEVENT");
        stored.summary = detail::text(i_cal_component_get_summary(component));
        stored.start = detail::moment(i_cal_component_get_dtstart(component));
        stored.end = detail::moment(i_cal_component_get_dtend(component));
        stored.due = detail::moment(i_cal_component_get_due(component));
        // Location and description are set only when the property exists, so an item saved without
        // them yields nullopt rather than "".
        if (ICalProperty *p = i_cal_component_get_first_property(component, I_CAL_LOCATION_PROPERTY)) {
            stored.location = detail::text(i_cal_property_get_location(p));
            g_object_unref(p);
        }
        if (ICalProperty *p = i_cal_component_get_first_property(component, I_CAL_DESCRIPTION_PROPERTY)) {
            stored.description = detail::text(i_cal_property_get_description(p));
            g_object_unref(p);
        }
        result << stored;
    }
    g_slist_free_full(objects, g_object_unref);
    if (client)
        g_object_unref(client);
    if (source)
        g_object_unref(source);
    g_object_unref(registry);
    return result;
}

} // namespace kavelo::test
