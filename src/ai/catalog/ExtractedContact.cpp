/*
 * Converts a contact between JSON and the struct: fromJson requires all six keys through the
 * shared helpers, and toJson writes the same six back.
 */
#include "ai/catalog/ExtractedContact.h"

#include "core/JsonDecoding.h"

#include <QJsonArray>

namespace kavelo {

ExtractedContact ExtractedContact::fromJson(const QJsonObject &object)
{
    ExtractedContact contact;
    contact.givenName = requireString(object, QStringLiteral("givenName"));
    contact.familyName = requireString(object, QStringLiteral("familyName"));
    contact.organization = requireString(object, QStringLiteral("organization"));
    contact.jobTitle = requireString(object, QStringLiteral("jobTitle"));
    // Both lists must be present as arrays; the extraction prompt asks for an empty array when
    // nothing is found.
    contact.emails = requireStringArray(object, QStringLiteral("emails"));
    contact.phoneNumbers = requireStringArray(object, QStringLiteral("phoneNumbers"));
    return contact;
}

QJsonObject ExtractedContact::toJson() const
{
    // The key names match fromJson, so the object can be decoded again; the lists become JSON
    // arrays of strings.
    return QJsonObject{
        {QStringLiteral("givenName"), givenName},
        {QStringLiteral("familyName"), familyName},
        {QStringLiteral("organization"), organization},
        {QStringLiteral("jobTitle"), jobTitle},
        {QStringLiteral("emails"), QJsonArray::fromStringList(emails)},
        {QStringLiteral("phoneNumbers"), QJsonArray::fromStringList(phoneNumbers)},
    };
}

} // namespace kavelo
