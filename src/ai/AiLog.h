#pragma once

#include <QLoggingCategory>

namespace kavelo {

// The logging category of the smart action services: logLine() and qCDebug() take it, and
// QT_LOGGING_RULES filters it by name (README, "Logging").
// kavelo.ai: smart action selection and execution, Ask AI, extraction.
Q_DECLARE_LOGGING_CATEGORY(lcAi)

} // namespace kavelo
