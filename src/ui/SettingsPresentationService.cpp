#include "ui/SettingsPresentationService.h"

#include "core/ConsoleLog.h"

namespace kavelo {

void SettingsPresentationService::presentSettings(SettingsSection, bool)
{
    logLine(QStringLiteral("Settings window is not available in this build yet."));
}

} // namespace kavelo
