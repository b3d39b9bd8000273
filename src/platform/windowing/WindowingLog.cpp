#include "platform/windowing/WindowingLog.h"

namespace kavelo {

// Debug lines are off unless a rule turns them on; every other level is on.
Q_LOGGING_CATEGORY(lcWindowing, "kavelo.windowing", QtInfoMsg)

} // namespace kavelo
