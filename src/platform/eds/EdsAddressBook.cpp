// GLib headers first: Qt's keyword macros (signals, slots) would break them.
#include <libebook/libebook.h>

#include "platform/eds/EdsAddressBook.h"

#include "platform/eds/EdsError.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace kavelo {

namespace {

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

void appendTyped(EContact *contact, const char *name, const char *type, const QString &value)
{
    EVCardAttribute *attribute = e_vcard_attribute_new(nullptr, name);
    e_vcard_attribute_add_param_with_value(attribute, e_vcard_attribute_param_new(EVC_TYPE), type);
    e_vcard_append_attribute_with_value(E_VCARD(contact), attribute, utf8(value).constData());
}

// A new contact with the card's fields; the caller owns it.
EContact *makeContact(const ContactCard &card)
{
    EContact *contact = e_contact_new();

    EContactName *name = e_contact_name_new();
    const QByteArray given = utf8(card.givenName);
    const QByteArray family = utf8(card.familyName);
    name->given = g_strdup(given.constData());
    name->family = g_strdup(family.constData());
    e_contact_set(contact, E_CONTACT_NAME, name);
    e_contact_name_free(name);

    // Address books list contacts by their formatted name (FN), which vCard requires; it is
    // derived from the name parts and, for a company card, the organization.
    QStringList nameParts;
    for (const QString &part : {card.givenName, card.familyName}) {
        if (!part.isEmpty())
            nameParts << part;
    }
    const QString fullName = nameParts.isEmpty() ? card.organization
                                                 : nameParts.join(QLatin1Char(' '));
    e_contact_set(contact, E_CONTACT_FULL_NAME, utf8(fullName).constData());
    e_contact_set(contact, E_CONTACT_ORG, utf8(card.organization).constData());
    e_contact_set(contact, E_CONTACT_TITLE, utf8(card.jobTitle).constData());

    for (const QString &email : card.workEmails)
        appendTyped(contact, EVC_EMAIL, "WORK", email);
    // Evolution's "Primary Phone" (TYPE=PREF) is the address book's main number.
    for (const QString &phone : card.mainPhoneNumbers)
        appendTyped(contact, EVC_TEL, "PREF", phone);
    return contact;
}

QString takeMessage(GError *error, const char *fallback)
{
    const QString message = error && error->message ? QString::fromUtf8(error->message)
                                                    : QString::fromUtf8(fallback);
    g_clear_error(&error);
    return message;
}

// Runs on a pool thread. Empty on success, otherwise the failure's message.
QString addContactBlocking(const ContactCard &card)
{
    GError *error = nullptr;
    ESourceRegistry *registry = e_source_registry_new_sync(nullptr, &error);
    if (!registry)
        return takeMessage(error, "The address book registry is not available.");
    ESource *source = e_source_registry_ref_default_address_book(registry);
    g_object_unref(registry);
    if (!source)
        return QCoreApplication::translate("kavelo::EdsAddressBook", "There is no default address book.");

    // (guint32)-1: wait as long as the backend needs to come online instead of failing early.
    EClient *client = e_book_client_connect_sync(source, static_cast<guint32>(-1), nullptr, &error);
    g_object_unref(source);
    if (!client)
        return takeMessage(error, "The address book could not be opened.");

    EContact *contact = makeContact(card);
    gchar *uid = nullptr;
    const gboolean added = e_book_client_add_contact_sync(E_BOOK_CLIENT(client), contact,
                                                          E_BOOK_OPERATION_FLAG_NONE, &uid,
                                                          nullptr, &error);
    g_free(uid);
    g_object_unref(contact);
    g_object_unref(client);
    return added ? QString() : takeMessage(error, "The contact could not be added.");
}

} // namespace

QCoro::Task<> EdsAddressBook::addContact(ContactCard card)
{
    const QString failure = co_await QtConcurrent::run(addContactBlocking, card);
    if (!failure.isEmpty())
        throw EdsError(failure);
}

QByteArray EdsAddressBook::toVCard(const ContactCard &card)
{
    EContact *contact = makeContact(card);
    gchar *text = e_vcard_to_string(E_VCARD(contact), EVC_FORMAT_VCARD_30);
    const QByteArray vcard(text);
    g_free(text);
    g_object_unref(contact);
    return vcard;
}

} // namespace kavelo
