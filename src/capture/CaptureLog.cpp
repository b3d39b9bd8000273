#include "capture/CaptureLog.h"

namespace kavelo {

// Debug lines are off unless a rule turns them on; every other level is on.
Q_LOGGING_CATEGORY(lcCapture, "kavelo.capture", QtInfoMsg)
Q_LOGGING_CATEGORY(lcShortcut, "kavelo.shortcut", QtInfoMsg)

} // namespace kavelo
