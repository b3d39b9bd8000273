#pragma once

#include "ai/catalog/ExtractedContact.h"

#include <QCoro/QCoroTask>

namespace kavelo {

// Adds an extracted (and user-edited) contact to the user's address book. Main thread only.
class ContactSaver
{
public:
    virtual ~ContactSaver() = default;

    // Throws ContactSavingError when no address book can take the contact, or the store's own
    // error when the write fails; in both cases nothing is written.
    virtual QCoro::Task<> addContact(ExtractedContact contact) = 0;
};

} // namespace kavelo
