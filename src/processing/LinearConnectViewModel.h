#pragma once

#include "ai/catalog/LinearTeam.h"
#include "integrations/LinearConfigurationStore.h"
#include "integrations/LinearConnector.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <memory>
#include <optional>

namespace kavelo {

// The Linear connect dialog: the user types a personal API key, `connect` checks it by listing the
// workspace's teams, the user picks the default team and `save` stores both. One per dialog, built
// by the composition root; main thread only. Commands report only through the properties; failures
// are logged, never thrown. The key is never written to the log.
class LinearConnectViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the composition root")
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY apiKeyChanged FINAL)
    Q_PROPERTY(QVariantList teams READ teamMaps NOTIFY teamsChanged FINAL)
    Q_PROPERTY(QStringList teamLabels READ teamLabels NOTIFY teamLabelsChanged FINAL)
    Q_PROPERTY(int selectedTeamIndex READ selectedTeamIndex WRITE setSelectedTeamIndex
                   NOTIFY selectedTeamIndexChanged FINAL)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged FINAL)
    Q_PROPERTY(bool connectionFailed READ connectionFailed NOTIFY connectionFailedChanged FINAL)
    // Teams are listed: the key field locks and the team menu with "Save configuration" shows.
    Q_PROPERTY(bool isChoosingTeam READ isChoosingTeam NOTIFY isChoosingTeamChanged FINAL)
    Q_PROPERTY(bool canConnect READ canConnect NOTIFY canConnectChanged FINAL)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged FINAL)
    Q_PROPERTY(QUrl apiKeySettingsPageUrl READ apiKeySettingsPageUrl CONSTANT FINAL)

public:
    LinearConnectViewModel(std::shared_ptr<LinearConfigurationStore> linearConfigurationStore,
                           std::shared_ptr<LinearConnector> linearConnector, QObject *parent = nullptr);
    ~LinearConnectViewModel() override;

    // Linear's page where personal API keys are created (account security settings).
    static QUrl apiKeySettingsPageUrl();

    QString apiKey() const { return m_apiKey; }
    void setApiKey(const QString &apiKey);

    const QList<LinearTeam> &teams() const { return m_teams; }
    QVariantList teamMaps() const;
    QStringList teamLabels() const;

    std::optional<LinearTeam> selectedTeam() const { return m_selectedTeam; }
    void setSelectedTeam(const std::optional<LinearTeam> &team);
    int selectedTeamIndex() const;
    void setSelectedTeamIndex(int index);

    bool isConnecting() const { return m_isConnecting; }
    bool connectionFailed() const { return m_connectionFailed; }
    bool isChoosingTeam() const { return !m_teams.isEmpty(); }
    bool canConnect() const { return !m_apiKey.isEmpty() && !m_isConnecting; }
    bool canSave() const { return m_selectedTeam.has_value(); }

    // Checks the typed key by listing teams. Does nothing with an empty key or while connecting.
    Q_INVOKABLE void connect();
    // Stores the key and the selected team as the Linear configuration; nothing without a team.
    Q_INVOKABLE void save();

Q_SIGNALS:
    void apiKeyChanged();
    void teamsChanged();
    void teamLabelsChanged();
    void selectedTeamIndexChanged();
    void isConnectingChanged();
    void connectionFailedChanged();
    void isChoosingTeamChanged();
    void canConnectChanged();
    void canSaveChanged();

private:
    QCoro::Task<> runConnect(QString apiKey);
    void setTeams(QList<LinearTeam> teams);
    void setIsConnecting(bool isConnecting);
    void setConnectionFailed(bool connectionFailed);
    // Emits the change signals of the derived properties whose value moved.
    void updateDerivedState();

    const std::shared_ptr<LinearConfigurationStore> m_linearConfigurationStore;
    const std::shared_ptr<LinearConnector> m_linearConnector;
    QString m_apiKey;
    QList<LinearTeam> m_teams;
    std::optional<LinearTeam> m_selectedTeam;
    bool m_isConnecting = false;
    bool m_connectionFailed = false;
    bool m_isChoosingTeam = false;
    bool m_canConnect = false;
    bool m_canSave = false;
};

} // namespace kavelo
