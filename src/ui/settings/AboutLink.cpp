/*
 * Holds the About section's fixed links, each a translated title paired with its target.
 */
#include "ui/settings/AboutLink.h"

#include <QCoreApplication>

namespace kavelo {

const QList<AboutLink> &AboutLink::all()
{
    // Built once on the first call. The titles are translated with the translator installed at
    // that moment, and the reference stays valid for the whole run.
    static const QList<AboutLink> links{
        {QCoreApplication::translate("kavelo::AboutLink", "Website"), QStringLiteral("https://kavelo.app")},
        {QCoreApplication::translate("kavelo::AboutLink", "Join our Discord"), QStringLiteral("https://discord.gg/kavelo")},
        {QCoreApplication::translate("kavelo::AboutLink", "Privacy policy"), QStringLiteral("https://kavelo.app/privacy")},
        {QCoreApplication::translate("kavelo::AboutLink", "Terms and conditions"), QStringLiteral("https://kavelo.app/terms")},
        {QCoreApplication::translate("kavelo::AboutLink", "Contact support"), QStringLiteral("mailto:support@kavelo.app")},
    };
    return links;
}

} // namespace kavelo
