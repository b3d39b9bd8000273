#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace kavelo {

// A contact read from a capture by the contact extractor; the panel edits it before saving.
struct ExtractedContact
{
    QString givenName;
    QString familyName;
    QString organization;
    QString jobTitle;
    QStringList emails;
    QStringList phoneNumbers;

    bool operator==(const ExtractedContact &) const = default;

    // Every key is required with its exact JSON type; throws DecodingError otherwise.
    static ExtractedContact fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
};

} // namespace kavelo
