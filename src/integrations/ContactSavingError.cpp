/*
 * Turns an error case into the user-facing message that the Error base carries.
 */
#include "integrations/ContactSavingError.h"

namespace kavelo {

ContactSavingError::ContactSavingError(Case errorCase)
    : Error(message(errorCase))
    , m_case(errorCase)
{
}

QString ContactSavingError::message(Case errorCase)
{
    switch (errorCase) {
    case Case::accessDenied:
        return QStringLiteral(
            "Kavelo needs permission to add contacts. Allow access in your desktop settings.");
    }
    // Only a value outside Case gets here, and the message is then empty.
    return {};
}

} // namespace kavelo
