#pragma once

#include <QLoggingCategory>

namespace kavelo {

// The logging category of the processing view models: logLine() and qCDebug() take it, and
// QT_LOGGING_RULES filters it by name (README, "Logging").
// kavelo.processing: the panel of one capture: copying, saving, hiding.
Q_DECLARE_LOGGING_CATEGORY(lcProcessing)

} // namespace kavelo
