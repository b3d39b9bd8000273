#pragma once

#include <QLoggingCategory>

namespace kavelo {

// The logging category of the presenters and their views: logLine() and qCDebug() take it, and
// QT_LOGGING_RULES filters it by name (README, "Logging").
// kavelo.ui: windows, panels and the QML views they load.
Q_DECLARE_LOGGING_CATEGORY(lcUi)

} // namespace kavelo
