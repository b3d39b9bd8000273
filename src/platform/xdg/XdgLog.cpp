#include "platform/xdg/XdgLog.h"

namespace kavelo {

// Debug lines are off unless a rule turns them on; every other level is on.
Q_LOGGING_CATEGORY(lcDesktop, "kavelo.desktop", QtInfoMsg)

} // namespace kavelo
