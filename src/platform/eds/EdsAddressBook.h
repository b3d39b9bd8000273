#pragma once

#include "platform/eds/ContactCard.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

namespace kavelo {

// Writes contacts to the default address book of Evolution Data Server. The libebook calls are
// blocking D-Bus round trips, so they run on a pool thread while the calling coroutine waits on
// the main thread.
class EdsAddressBook
{
public:
    // Adds `card` as a new contact. Throws EdsError with the server's message when the registry,
    // the address book or the write fails; nothing is written then.
    static QCoro::Task<> addContact(ContactCard card);

    // The same contact as a vCard 3.0 document (for desktops without EDS).
    static QByteArray toVCard(const ContactCard &card);
};

} // namespace kavelo
