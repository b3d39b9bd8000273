#include "app/AppLog.h"

namespace kavelo {

// Debug lines are off unless a rule turns them on; every other level is on.
Q_LOGGING_CATEGORY(lcApp, "kavelo.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdate, "kavelo.update", QtInfoMsg)

} // namespace kavelo
