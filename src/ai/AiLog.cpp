#include "ai/AiLog.h"

namespace kavelo {

// Debug lines are off unless a rule turns them on; every other level is on.
Q_LOGGING_CATEGORY(lcAi, "kavelo.ai", QtInfoMsg)

} // namespace kavelo
