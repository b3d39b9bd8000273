#pragma once

#include <QLoggingCategory>

namespace kavelo {

// The logging category of the window placement adapters: logLine() and qCDebug() take it, and
// QT_LOGGING_RULES filters it by name (README, "Logging").
// kavelo.windowing: window placement on Wayland outputs.
Q_DECLARE_LOGGING_CATEGORY(lcWindowing)

} // namespace kavelo
