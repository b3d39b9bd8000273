#pragma once

#include <QLoggingCategory>

namespace kavelo {

// The logging category of the onboarding view model: logLine() and qCDebug() take it, and
// QT_LOGGING_RULES filters it by name (README, "Logging").
// kavelo.onboarding: the onboarding window.
Q_DECLARE_LOGGING_CATEGORY(lcOnboarding)

} // namespace kavelo
