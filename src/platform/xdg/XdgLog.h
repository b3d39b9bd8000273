#pragma once

#include <QLoggingCategory>

namespace kavelo {

// The logging category of the XDG and D-Bus adapters: logLine() and qCDebug() take it, and
// QT_LOGGING_RULES filters it by name (README, "Logging").
// kavelo.desktop: the desktop session: colour scheme, notifications, accessibility bus.
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)

} // namespace kavelo
