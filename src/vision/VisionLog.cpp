#include "vision/VisionLog.h"

namespace kavelo {

// Debug lines are off unless a rule turns them on; every other level is on.
Q_LOGGING_CATEGORY(lcOcr, "kavelo.ocr", QtInfoMsg)

} // namespace kavelo
