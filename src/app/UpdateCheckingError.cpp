/*
 * Builds the translated, user-facing message for each update-check failure case and keeps the case
 * next to it in the Error base.
 */
#include "app/UpdateCheckingError.h"

#include <QCoreApplication>

namespace kavelo {

UpdateCheckingError::UpdateCheckingError(Case errorCase, const QString &detail)
    : Error(message(errorCase, detail))
    , m_case(errorCase)
{
}

QString UpdateCheckingError::message(Case errorCase, const QString &detail)
{
    switch (errorCase) {
    case Case::notConfigured:
        return QCoreApplication::translate("kavelo::UpdateCheckingError", "Checking for updates is not set up in this build.");
    case Case::insecureFeedURL:
        return QCoreApplication::translate("kavelo::UpdateCheckingError", "The update feed must be an https address.");
    case Case::feedUnreachable:
        // detail fills %1, for example a network error text; the two cases without %1 ignore it.
        return QCoreApplication::translate("kavelo::UpdateCheckingError", "The update feed could not be reached: %1").arg(detail);
    case Case::invalidFeed:
        return QCoreApplication::translate("kavelo::UpdateCheckingError", "The update feed is not valid: %1").arg(detail);
    }
    // Reached only for a value outside the named cases, which gives an empty message.
    return {};
}

} // namespace kavelo
