#include "app/UpdateCheckingError.h"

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
        return QStringLiteral("Checking for updates is not set up in this build.");
    case Case::insecureFeedURL:
        return QStringLiteral("The update feed must be an https address.");
    case Case::feedUnreachable:
        return QStringLiteral("The update feed could not be reached: ") + detail;
    case Case::invalidFeed:
        return QStringLiteral("The update feed is not valid: ") + detail;
    }
    return {};
}

} // namespace kavelo
