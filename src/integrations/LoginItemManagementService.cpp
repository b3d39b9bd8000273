/*
 * Adapts the XDG autostart entry to LoginItemManager and forwards each query and change to it.
 */
#include "integrations/LoginItemManagementService.h"

#include "core/ApplicationInfo.h"
#include "core/ConsoleLog.h"
#include "core/Error.h"
#include "integrations/IntegrationsLog.h"

#include <QCoreApplication>

namespace kavelo {

// An empty program falls back to this executable's path. The entry also gets the display name and
// the application identifier.
LoginItemManagementService::LoginItemManagementService(QString program)
    : m_entry(QStringLiteral("kavelo.desktop"),
              program.isEmpty() ? QCoreApplication::applicationFilePath() : program,
              QStringLiteral("Kavelo"), applicationIdentifier())
{
}

bool LoginItemManagementService::isEnabled()
{
    return m_entry.isEnabled();
}

void LoginItemManagementService::setEnabled(bool enabled)
{
    // An Error from the entry is logged to the integrations category and not rethrown, so toggling
    // launch at login never throws that error to the caller.
    try {
        m_entry.setEnabled(enabled);
    } catch (const Error &error) {
        logLine(lcIntegrations, QStringLiteral("Failed to update launch at login: ") + error.description());
    }
}

} // namespace kavelo
