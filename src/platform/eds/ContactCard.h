#pragma once

#include <QString>
#include <QStringList>

namespace kavelo {

// A contact as it goes into the address book: every list entry is written, e-mails with the work
// label, phone numbers with the main (primary) label. Plain value.
struct ContactCard
{
    QString givenName;
    QString familyName;
    QString organization;
    QString jobTitle;
    QStringList workEmails;
    QStringList mainPhoneNumbers;
};

} // namespace kavelo
