#pragma once

#include <QLoggingCategory>

namespace kavelo {

// The logging category of the settings view models: logLine() and qCDebug() take it, and
// QT_LOGGING_RULES filters it by name (README, "Logging").
// kavelo.settings: the settings window.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)

} // namespace kavelo
