#pragma once

#include <QLoggingCategory>

namespace kavelo {

// The logging category of the HTTP endpoint layer and the backend client: logLine() and qCDebug()
// take it, and QT_LOGGING_RULES filters it by name (README, "Logging").
// kavelo.api: requests to the backend and their answers.
Q_DECLARE_LOGGING_CATEGORY(lcApi)

} // namespace kavelo
