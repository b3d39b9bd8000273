#pragma once

#include <QLoggingCategory>

namespace kavelo {

// The logging categories of the application: logLine() and qCDebug() take them, and
// QT_LOGGING_RULES filters them by name (README, "Logging").
// kavelo.app: start-up: tray, translations.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
// kavelo.update: the update check.
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

} // namespace kavelo
