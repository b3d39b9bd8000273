#pragma once

#include <QLoggingCategory>

namespace kavelo {

// The logging categories of the integrations: logLine() and qCDebug() take them, and
// QT_LOGGING_RULES filters them by name (README, "Logging").
// kavelo.linear: the Linear client and its connection.
Q_DECLARE_LOGGING_CATEGORY(lcLinear)
// kavelo.keychain: the keychain items.
Q_DECLARE_LOGGING_CATEGORY(lcKeychain)
// kavelo.integrations: files, dialogs, launch at login.
Q_DECLARE_LOGGING_CATEGORY(lcIntegrations)

} // namespace kavelo
