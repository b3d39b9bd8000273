#include "ui/settings/SettingsLog.h"

namespace kavelo {

// Debug lines are off unless a rule turns them on; every other level is on.
Q_LOGGING_CATEGORY(lcSettings, "kavelo.settings", QtInfoMsg)

} // namespace kavelo
