#pragma once

#include "integrations/LinearConfigurationStore.h"
#include "integrations/PermissionsChecker.h"
#include "processing/LinearConnectViewModel.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace kavelo {

// The Integrations settings section: the status of each system permission with a way to ask for it
// or to open the desktop's settings, and whether Linear is connected. Statuses are read when the
// view model is built and whenever the section comes on screen (refreshPermissionStatuses). One per
// settings window content, built by the composition root; main thread only.
class IntegrationsSettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the composition root")
    // The rows in order: [{permission (raw value), title, description, symbolName}].
    Q_PROPERTY(QVariantList permissions READ permissions CONSTANT FINAL)
    // Permission raw value -> "granted", "denied" or "notDetermined".
    Q_PROPERTY(QVariantMap permissionStatuses READ permissionStatusMap NOTIFY permissionStatusesChanged FINAL)
    // The view sets it after the connect view reports success.
    Q_PROPERTY(bool isLinearConnected READ isLinearConnected WRITE setLinearConnected NOTIFY isLinearConnectedChanged FINAL)
    // The connect view's view model: a fresh one each time Linear is disconnected, so that the
    // connect view starts over (empty key, no team, no state of the connection that ended).
    Q_PROPERTY(kavelo::LinearConnectViewModel *linearConnectViewModel READ linearConnectViewModel
                   NOTIFY linearConnectViewModelChanged FINAL)

public:
    using ConnectViewModelFactory = std::function<std::unique_ptr<LinearConnectViewModel>()>;

    IntegrationsSettingsViewModel(std::shared_ptr<PermissionsChecker> permissionsChecker,
                                  std::shared_ptr<LinearConfigurationStore> linearConfigurationStore,
                                  ConnectViewModelFactory makeLinearConnectViewModel = {}, QObject *parent = nullptr);
    ~IntegrationsSettingsViewModel() override;

    static QVariantList permissions();
    // A permission not read yet counts as not determined.
    PermissionStatus permissionStatus(SystemPermission permission) const;
    QVariantMap permissionStatusMap() const;
    bool isLinearConnected() const { return m_isLinearConnected; }
    void setLinearConnected(bool connected);
    LinearConnectViewModel *linearConnectViewModel() const { return m_linearConnectViewModel; }

    Q_INVOKABLE void refreshPermissionStatuses();
    // Asks for the permission (a task); statuses are read again when the request succeeded.
    void requestAccess(SystemPermission permission);
    Q_INVOKABLE void requestAccess(const QString &permission);
    void openSettings(SystemPermission permission);
    Q_INVOKABLE void openSettings(const QString &permission);
    // Removes the Linear key and default team.
    Q_INVOKABLE void disconnectLinear();

Q_SIGNALS:
    void permissionStatusesChanged();
    void isLinearConnectedChanged();
    void linearConnectViewModelChanged();

private:
    QCoro::Task<> runAccessRequest(SystemPermission permission);
    void renewLinearConnectViewModel();
    // Logs an unknown raw value from the view.
    std::optional<SystemPermission> permissionNamed(const QString &permission) const;

    const std::shared_ptr<PermissionsChecker> m_permissionsChecker;
    const std::shared_ptr<LinearConfigurationStore> m_linearConfigurationStore;
    QMap<SystemPermission, PermissionStatus> m_permissionStatuses;
    bool m_isLinearConnected;
    const ConnectViewModelFactory m_makeLinearConnectViewModel;
    // A child QObject; the one it replaces goes on the next turn, after the view has let go.
    LinearConnectViewModel *m_linearConnectViewModel = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kavelo
