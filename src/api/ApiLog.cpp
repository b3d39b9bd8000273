#include "api/ApiLog.h"

namespace kavelo {

// Debug lines are off unless a rule turns them on; every other level is on.
Q_LOGGING_CATEGORY(lcApi, "kavelo.api", QtInfoMsg)

} // namespace kavelo
