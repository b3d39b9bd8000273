#pragma once

#include <QLoggingCategory>

namespace kavelo {

// The logging categories of the capture services: logLine() and qCDebug() take them, and
// QT_LOGGING_RULES filters them by name (README, "Logging").
// kavelo.capture: capturing (the area picker, the capturer, the one-shot command).
Q_DECLARE_LOGGING_CATEGORY(lcCapture)
// kavelo.shortcut: the global shortcut.
Q_DECLARE_LOGGING_CATEGORY(lcShortcut)

} // namespace kavelo
