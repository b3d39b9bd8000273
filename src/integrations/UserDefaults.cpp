/*
 * Opens QSettings handles in INI format, either at the per-user location under organization and
 * application "kavelo" or at a given path.
 */
#include "integrations/UserDefaults.h"

namespace kavelo {

std::unique_ptr<QSettings> openStandardUserDefaults()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("kavelo"), QStringLiteral("kavelo"));
}

std::unique_ptr<QSettings> openUserDefaults(const QString &iniFilePath)
{
    return std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat);
}

} // namespace kavelo
