/*
 * Saves an extracted contact. It asks for contacts permission, builds a card without empty e-mails
 * or phone numbers, and writes the card to the Evolution address book when access is granted.
 * Without access the card becomes a vCard that the desktop opens as a temporary file. Only a
 * failed hand-off reaches the caller as an access-denied error.
 */
#include "integrations/ContactSavingService.h"

#include "integrations/ContactSavingError.h"
#include "platform/eds/ContactCard.h"
#include "platform/eds/DesktopHandOff.h"
#include "platform/eds/EdsAddressBook.h"

namespace kavelo {

namespace {

// Drops empty strings and keeps the rest in order: {"a", "", "b"} becomes {"a", "b"}.
QStringList nonEmpty(const QStringList &values)
{
    QStringList kept;
    for (const QString &value : values) {
        if (!value.isEmpty())
            kept << value;
    }
    return kept;
}

} // namespace

ContactSavingService::ContactSavingService(std::shared_ptr<PermissionsChecker> permissionsChecker)
    : m_permissionsChecker(std::move(permissionsChecker))
{
}

ContactCard ContactSavingService::cardFor(const ExtractedContact &contact)
{
    return ContactCard{contact.givenName,         contact.familyName,
                       contact.organization,      contact.jobTitle,
                       nonEmpty(contact.emails), nonEmpty(contact.phoneNumbers)};
}

QCoro::Task<> ContactSavingService::addContact(ExtractedContact contact)
{
    // Keep the checker alive across the suspension even if the service goes away meanwhile.
    const std::shared_ptr<PermissionsChecker> permissions = m_permissionsChecker;
    co_await permissions->requestAccess(SystemPermission::contacts);

    const ContactCard card = cardFor(contact);
    // Status is read only after the request has been awaited, so a grant given in this prompt
    // counts.
    if (permissions->status(SystemPermission::contacts) == PermissionStatus::granted) {
        co_await EdsAddressBook::addContact(card);
        co_return;
    }
    // No address book server: let the desktop's contacts program import the card.
    if (!DesktopHandOff::openAsTemporaryFile(EdsAddressBook::toVCard(card),
                                             QStringLiteral("kavelo-contact"), QStringLiteral("vcf")))
        throw ContactSavingError(ContactSavingError::Case::accessDenied);
}

} // namespace kavelo
