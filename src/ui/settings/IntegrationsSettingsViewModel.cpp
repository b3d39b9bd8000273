/*
 * Backs the Integrations section. Permission statuses are kept in a map filled from the
 * permissions checker, and are read at construction, on request from the view and after a
 * successful access request. Access requests run as coroutines nothing awaits, and they share an
 * alive flag so a late completion on a destroyed object changes nothing. The QString overloads
 * called from QML turn raw values into permissions through permissionNamed, which logs unknown
 * ones. Linear's connected flag comes from the configuration store, and a child connect view model
 * is replaced whenever Linear is disconnected.
 */
#include "ui/settings/IntegrationsSettingsViewModel.h"

#include "core/ConsoleLog.h"
#include "core/Error.h"
#include "ui/settings/SettingsLog.h"
#include "ui/settings/SystemPermissionContent.h"

namespace kavelo {

IntegrationsSettingsViewModel::IntegrationsSettingsViewModel(std::shared_ptr<PermissionsChecker> permissionsChecker,
                                                             std::shared_ptr<LinearConfigurationStore> linearConfigurationStore,
                                                             ConnectViewModelFactory makeLinearConnectViewModel,
                                                             QObject *parent)
    : QObject(parent)
    , m_permissionsChecker(std::move(permissionsChecker))
    , m_linearConfigurationStore(std::move(linearConfigurationStore))
    , m_isLinearConnected(m_linearConfigurationStore->isConfigured())
    , m_makeLinearConnectViewModel(std::move(makeLinearConnectViewModel))
{
    refreshPermissionStatuses();
    renewLinearConnectViewModel();
}

void IntegrationsSettingsViewModel::renewLinearConnectViewModel()
{
    // An empty factory, the constructor's default, leaves linearConnectViewModel null for good.
    if (!m_makeLinearConnectViewModel)
        return;
    LinearConnectViewModel *previous = m_linearConnectViewModel;
    m_linearConnectViewModel = m_makeLinearConnectViewModel().release();
    // From here on, the released object is owned by this QObject as its parent.
    m_linearConnectViewModel->setParent(this);
    // The signal goes out before the old model is deleted, and deleteLater defers that deletion to
    // the event loop so the view can drop its reference first.
    Q_EMIT linearConnectViewModelChanged();
    if (previous)
        previous->deleteLater();
}

IntegrationsSettingsViewModel::~IntegrationsSettingsViewModel()
{
    *m_alive = false;
}

QVariantList IntegrationsSettingsViewModel::permissions()
{
    QVariantList rows;
    for (SystemPermission permission : allSystemPermissions()) {
        const SystemPermissionContent content = SystemPermissionContent::forPermission(permission);
        rows.append(QVariantMap{{QStringLiteral("permission"), rawValue(permission)},
                                {QStringLiteral("title"), content.title},
                                {QStringLiteral("description"), content.description},
                                {QStringLiteral("symbolName"), content.symbolName}});
    }
    return rows;
}

PermissionStatus IntegrationsSettingsViewModel::permissionStatus(SystemPermission permission) const
{
    return m_permissionStatuses.value(permission, PermissionStatus::notDetermined);
}

QVariantMap IntegrationsSettingsViewModel::permissionStatusMap() const
{
    QVariantMap map;
    for (SystemPermission permission : allSystemPermissions())
        map.insert(rawValue(permission), SystemPermissionContent::statusName(permissionStatus(permission)));
    return map;
}

void IntegrationsSettingsViewModel::setLinearConnected(bool connected)
{
    if (m_isLinearConnected == connected)
        return;
    m_isLinearConnected = connected;
    Q_EMIT isLinearConnectedChanged();
}

void IntegrationsSettingsViewModel::refreshPermissionStatuses()
{
    QMap<SystemPermission, PermissionStatus> statuses;
    for (SystemPermission permission : allSystemPermissions())
        statuses.insert(permission, m_permissionsChecker->status(permission));
    // An unchanged set of statuses emits nothing, so refreshing each time the section appears does
    // not disturb the view.
    if (statuses == m_permissionStatuses)
        return;
    m_permissionStatuses = statuses;
    Q_EMIT permissionStatusesChanged();
}

void IntegrationsSettingsViewModel::requestAccess(SystemPermission permission)
{
    runAccessRequest(permission);
}

void IntegrationsSettingsViewModel::requestAccess(const QString &permission)
{
    if (const std::optional<SystemPermission> known = permissionNamed(permission))
        requestAccess(*known);
}

QCoro::Task<> IntegrationsSettingsViewModel::runAccessRequest(SystemPermission permission)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<PermissionsChecker> checker = m_permissionsChecker;
    QString failure;
    // The exception ends here: this task is started from a click and nobody awaits it.
    try {
        QCoro::Task<> request = checker->requestAccess(permission);
        co_await request;
    } catch (const std::exception &error) {
        failure = describeException(error);
    }
    // A failed request is logged with the permission's title and leaves the statuses as they were.
    if (!failure.isEmpty()) {
        logLine(lcSettings,
                QStringLiteral("Error requesting access for ") + SystemPermissionContent::forPermission(permission).title
                + QStringLiteral(": ") + failure);
        co_return;
    }
    // Only the alive test guards this, so a request that ends after destruction touches no member.
    if (*alive)
        refreshPermissionStatuses();
}

void IntegrationsSettingsViewModel::openSettings(SystemPermission permission)
{
    m_permissionsChecker->openSettings(permission);
}

void IntegrationsSettingsViewModel::openSettings(const QString &permission)
{
    if (const std::optional<SystemPermission> known = permissionNamed(permission))
        openSettings(*known);
}

void IntegrationsSettingsViewModel::disconnectLinear()
{
    // The connected flag is cleared last, after the store is emptied and the fresh connect view
    // model is in place.
    m_linearConfigurationStore->clearConfiguration();
    // The connect view that comes back starts over, not where the last connection left it.
    renewLinearConnectViewModel();
    setLinearConnected(false);
}

std::optional<SystemPermission> IntegrationsSettingsViewModel::permissionNamed(const QString &permission) const
{
    const std::optional<SystemPermission> known = systemPermissionFromRawValue(permission);
    if (!known)
        logLine(lcSettings, QStringLiteral("Unknown permission: ") + permission);
    return known;
}

} // namespace kavelo
