#pragma once

#include "integrations/ContactSaver.h"
#include "integrations/PermissionsChecker.h"

#include <memory>

namespace kavelo {

struct ContactCard;

// ContactSaver over the default address book of Evolution Data Server. Where EDS does not answer
// on the session bus, the contact goes to the desktop's default handler as a .vcf file instead.
// Main thread only; the store calls themselves run on a pool thread.
class ContactSavingService final : public ContactSaver
{
public:
    explicit ContactSavingService(std::shared_ptr<PermissionsChecker> permissionsChecker);

    QCoro::Task<> addContact(ExtractedContact contact) override;

    // The card written for `contact`: every field as given, empty e-mails and phone numbers
    // dropped (order kept), e-mails labelled work, phone numbers main.
    static ContactCard cardFor(const ExtractedContact &contact);

private:
    std::shared_ptr<PermissionsChecker> m_permissionsChecker;
};

} // namespace kavelo
