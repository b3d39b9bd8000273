/*
 * Backs the Linear connect dialog. setApiKey keeps the typed key, and connect starts runConnect,
 * which lists the workspace's teams with that key. The answer fills the team list and preselects
 * the first team. save then writes the key and the chosen team to the configuration store. Each
 * setter compares before assigning and emits its own signal only on a real change. Those that feed
 * a derived property then call updateDerivedState, which recomputes isChoosingTeam, canConnect and
 * canSave against cached copies. isConnecting brackets each attempt, and failures end as
 * connectionFailed plus a log line.
 */
#include "processing/LinearConnectViewModel.h"

#include "core/ConsoleLog.h"
#include "core/Error.h"
#include "integrations/IntegrationsLog.h"
#include "integrations/LinearGraphQLDocument.h"
#include "integrations/LinearTeamsResponseData.h"
#include "processing/LinearTeamPresentation.h"

#include <QPointer>

namespace kavelo {

LinearConnectViewModel::LinearConnectViewModel(std::shared_ptr<LinearConfigurationStore> linearConfigurationStore,
                                               std::shared_ptr<LinearConnector> linearConnector, QObject *parent)
    : QObject(parent)
    , m_linearConfigurationStore(std::move(linearConfigurationStore))
    , m_linearConnector(std::move(linearConnector))
{
}

LinearConnectViewModel::~LinearConnectViewModel() = default;

QUrl LinearConnectViewModel::apiKeySettingsPageUrl()
{
    return QUrl(QStringLiteral("https://linear.app/settings/account/security"));
}

void LinearConnectViewModel::setApiKey(const QString &apiKey)
{
    // An equal value returns early, so a QML binding that writes back the same text emits nothing
    // and recomputes nothing.
    if (m_apiKey == apiKey)
        return;
    m_apiKey = apiKey;
    Q_EMIT apiKeyChanged();
    // The key feeds canConnect: typing the first character turns it from false to true and emits
    // canConnectChanged.
    updateDerivedState();
}

QVariantList LinearConnectViewModel::teamMaps() const
{
    return LinearTeamPresentation::teamMaps(m_teams);
}

QStringList LinearConnectViewModel::teamLabels() const
{
    return LinearTeamPresentation::menuLabels(m_teams);
}

void LinearConnectViewModel::setSelectedTeam(const std::optional<LinearTeam> &team)
{
    if (m_selectedTeam == team)
        return;
    m_selectedTeam = team;
    Q_EMIT selectedTeamIndexChanged();
    updateDerivedState();
}

int LinearConnectViewModel::selectedTeamIndex() const
{
    return LinearTeamPresentation::indexOf(m_teams, m_selectedTeam);
}

void LinearConnectViewModel::setSelectedTeamIndex(int index)
{
    setSelectedTeam(LinearTeamPresentation::teamAt(m_teams, index));
}

void LinearConnectViewModel::connect()
{
    if (m_apiKey.isEmpty() || m_isConnecting)
        return;
    // Set before the request, so canConnect turns false and a second press returns at the guard
    // above until this attempt ends.
    setIsConnecting(true);
    // Clears the previous attempt's failure so no error shows while the new attempt runs.
    setConnectionFailed(false);
    runConnect(m_apiKey); // fire and forget: the task reports through the properties
}

QCoro::Task<> LinearConnectViewModel::runConnect(QString apiKey)
{
    // The dialog may close while the request runs; then the answer has nowhere to go.
    const QPointer<LinearConnectViewModel> self(this);
    // Copied so the connector outlives the suspension even if the view model is destroyed
    // meanwhile; apiKey, a by-value parameter, is likewise held in the coroutine frame.
    const std::shared_ptr<LinearConnector> connector = m_linearConnector;
    try {
        QCoro::Task<LinearTeamsResponseData> listing =
            connector->performQuery<LinearTeamsResponseData>(LinearGraphQLDocument::teamList(), apiKey);
        const LinearTeamsResponseData data = co_await listing;
        // After the await, a destroyed view model must not be touched, so the answer is dropped.
        if (!self)
            co_return;
        QList<LinearTeam> teams = data.teams.nodes;
        // With teams [A, B], A is preselected and selectedTeamIndex reads 0; with none, the
        // selection is cleared.
        const std::optional<LinearTeam> first = teams.isEmpty() ? std::nullopt : std::optional(teams.first());
        const bool empty = teams.isEmpty();
        setTeams(std::move(teams));
        setSelectedTeam(first);
        // A workspace without teams cannot take issues: that is a failed connection too.
        setConnectionFailed(empty);
    } catch (const std::exception &error) {
        logLine(lcLinear, QStringLiteral("Failed to connect Linear: ") + describeException(error));
        if (self)
            setConnectionFailed(true);
    } catch (...) {
        logLine(lcLinear, QStringLiteral("Failed to connect Linear: unknown error"));
        if (self)
            setConnectionFailed(true);
    }
    if (self)
        setIsConnecting(false);
}

void LinearConnectViewModel::save()
{
    if (!m_selectedTeam)
        return;
    m_linearConfigurationStore->saveAPIKey(m_apiKey);
    m_linearConfigurationStore->saveDefaultTeam(*m_selectedTeam);
}

void LinearConnectViewModel::setTeams(QList<LinearTeam> teams)
{
    if (m_teams == teams)
        return;
    m_teams = std::move(teams);
    Q_EMIT teamsChanged();
    Q_EMIT teamLabelsChanged();
    // The index is derived from the list, so a new list can move it even when the selected team is
    // the same.
    Q_EMIT selectedTeamIndexChanged();
    updateDerivedState();
}

void LinearConnectViewModel::setIsConnecting(bool isConnecting)
{
    if (m_isConnecting == isConnecting)
        return;
    m_isConnecting = isConnecting;
    Q_EMIT isConnectingChanged();
    updateDerivedState();
}

void LinearConnectViewModel::setConnectionFailed(bool connectionFailed)
{
    if (m_connectionFailed == connectionFailed)
        return;
    m_connectionFailed = connectionFailed;
    Q_EMIT connectionFailedChanged();
}

void LinearConnectViewModel::updateDerivedState()
{
    // Each derived value is compared with its cached copy, which starts false, so a signal fires
    // only when the computed value differs.
    if (m_isChoosingTeam != isChoosingTeam()) {
        m_isChoosingTeam = isChoosingTeam();
        Q_EMIT isChoosingTeamChanged();
    }
    if (m_canConnect != canConnect()) {
        m_canConnect = canConnect();
        Q_EMIT canConnectChanged();
    }
    if (m_canSave != canSave()) {
        m_canSave = canSave();
        Q_EMIT canSaveChanged();
    }
}

} // namespace kavelo
