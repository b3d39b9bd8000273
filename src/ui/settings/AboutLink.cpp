#include "ui/settings/AboutLink.h"

namespace kavelo {

const QList<AboutLink> &AboutLink::all()
{
    static const QList<AboutLink> links{
        {QStringLiteral("Website"), QStringLiteral("https://kavelo.app")},
        {QStringLiteral("Join our Discord"), QStringLiteral("https://discord.gg/kavelo")},
        {QStringLiteral("Privacy policy"), QStringLiteral("https://kavelo.app/privacy")},
        {QStringLiteral("Terms and conditions"), QStringLiteral("https://kavelo.app/terms")},
        {QStringLiteral("Contact support"), QStringLiteral("mailto:support@kavelo.app")},
    };
    return links;
}

} // namespace kavelo
