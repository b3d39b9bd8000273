/*
 * Drives the issue composer. At construction it reads from the store whether Linear is configured,
 * and if so fetchTeams lists the teams and preselects the stored default team. createIssue runs
 * runCreateIssue, which can encode and upload the screenshot and append its link to the
 * description before sending the create request. Both coroutines run fire and forget, check a
 * QPointer before touching the view model after a wait, log failures and report only through
 * setters. updateDerivedState keeps areOptionsEnabled and canCreateIssue signalled as isCreating,
 * the created issue or the selection move.
 */
#include "processing/LinearIssueResultViewModel.h"

#include "core/ConsoleLog.h"
#include "core/Error.h"
#include "core/encodePng.h"
#include "integrations/IntegrationsLog.h"
#include "integrations/LinearConnectionError.h"
#include "integrations/LinearGraphQLDocument.h"
#include "integrations/LinearIssueCreateResponseData.h"
#include "integrations/LinearIssueCreateVariables.h"
#include "integrations/LinearTeamsResponseData.h"
#include "processing/LinearTeamPresentation.h"

#include <QCoroFuture>
#include <QPointer>

namespace kavelo {

// The initializer list reads m_linearConfigurationStore to set m_isLinearConfigured; this works
// because that store member is declared, and so initialized, earlier in the class, and reordering
// the fields would use it before it is set.
LinearIssueResultViewModel::LinearIssueResultViewModel(ExtractedIssue issue, QImage screenshot,
                                                       std::shared_ptr<LinearConfigurationStore> linearConfigurationStore,
                                                       std::shared_ptr<LinearConnector> linearConnector,
                                                       ConnectViewModelFactory makeConnectViewModel, QObject *parent)
    : QObject(parent)
    , m_issue(std::move(issue))
    , m_screenshot(std::move(screenshot))
    , m_linearConfigurationStore(std::move(linearConfigurationStore))
    , m_linearConnector(std::move(linearConnector))
    , m_makeConnectViewModel(std::move(makeConnectViewModel))
    , m_isLinearConfigured(m_linearConfigurationStore->isConfigured())
{
    // Without a stored configuration no request is made; the teams stay empty until
    // completeConnection.
    if (m_isLinearConfigured)
        fetchTeams();
}

LinearIssueResultViewModel::~LinearIssueResultViewModel() = default;

void LinearIssueResultViewModel::setIssueTitle(const QString &title)
{
    if (m_issue.title == title)
        return;
    m_issue.title = title;
    Q_EMIT issueTitleChanged();
}

void LinearIssueResultViewModel::setIssueDescription(const QString &description)
{
    if (m_issue.description == description)
        return;
    m_issue.description = description;
    Q_EMIT issueDescriptionChanged();
}

QVariantList LinearIssueResultViewModel::teamMaps() const
{
    return LinearTeamPresentation::teamMaps(m_teams);
}

QStringList LinearIssueResultViewModel::teamLabels() const
{
    return LinearTeamPresentation::menuLabels(m_teams);
}

void LinearIssueResultViewModel::setSelectedTeam(const std::optional<LinearTeam> &team)
{
    if (m_selectedTeam == team)
        return;
    m_selectedTeam = team;
    Q_EMIT selectedTeamIndexChanged();
    updateDerivedState();
}

int LinearIssueResultViewModel::selectedTeamIndex() const
{
    return LinearTeamPresentation::indexOf(m_teams, m_selectedTeam);
}

void LinearIssueResultViewModel::setSelectedTeamIndex(int index)
{
    setSelectedTeam(LinearTeamPresentation::teamAt(m_teams, index));
}

void LinearIssueResultViewModel::setShouldAttachScreenshot(bool shouldAttachScreenshot)
{
    if (m_shouldAttachScreenshot == shouldAttachScreenshot)
        return;
    m_shouldAttachScreenshot = shouldAttachScreenshot;
    Q_EMIT shouldAttachScreenshotChanged();
}

void LinearIssueResultViewModel::setLinearConfigured(bool isLinearConfigured)
{
    if (m_isLinearConfigured == isLinearConfigured)
        return;
    m_isLinearConfigured = isLinearConfigured;
    Q_EMIT isLinearConfiguredChanged();
}

QString LinearIssueResultViewModel::createdIssueIdentifier() const
{
    // Empty until an issue exists, so bindings show nothing before creation.
    return m_createdIssue ? m_createdIssue->identifier : QString();
}

QUrl LinearIssueResultViewModel::createdIssueUrl() const
{
    return m_createdIssue ? m_createdIssue->url : QUrl();
}

QString LinearIssueResultViewModel::createdIssueLinkText() const
{
    // For identifier ENG-12 the label reads "ENG-12 · Open in Linear"; the escape is the middle
    // dot.
    return m_createdIssue ? m_createdIssue->identifier + QStringLiteral(" \u00B7 Open in Linear") : QString();
}

LinearConnectViewModel *LinearIssueResultViewModel::connectViewModel()
{
    // Built lazily: once created, the cached pointer is returned on each call; with no factory the
    // result is null, and if the factory returns null a later call tries it again.
    if (!m_connectViewModel && m_makeConnectViewModel) {
        std::unique_ptr<LinearConnectViewModel> viewModel = m_makeConnectViewModel();
        if (viewModel) {
            // Reparenting puts the object in the Qt tree so it is deleted with this view model;
            // release stops the unique_ptr from deleting it as well.
            viewModel->setParent(this);
            m_connectViewModel = viewModel.release();
        }
    }
    return m_connectViewModel;
}

void LinearIssueResultViewModel::fetchTeams()
{
    const std::optional<QString> apiKey = m_linearConfigurationStore->apiKey();
    // A missing key leaves the teams as they are and shows no error.
    if (!apiKey)
        return;
    // No guard: overlapping fetches both apply their answer, the later one winning.
    runFetchTeams(*apiKey);
}

QCoro::Task<> LinearIssueResultViewModel::runFetchTeams(QString apiKey)
{
    // The panel may close while the request runs; then the answer has nowhere to go.
    const QPointer<LinearIssueResultViewModel> self(this);
    // Copied so the connector survives the await even if the composer is destroyed; apiKey is held
    // by value in the coroutine frame.
    const std::shared_ptr<LinearConnector> connector = m_linearConnector;
    try {
        QCoro::Task<LinearTeamsResponseData> listing =
            connector->performQuery<LinearTeamsResponseData>(LinearGraphQLDocument::teamList(), apiKey);
        const LinearTeamsResponseData data = co_await listing;
        // An empty answer keeps the earlier list and selection instead of clearing them.
        if (!self || data.teams.nodes.isEmpty())
            co_return;
        const QList<LinearTeam> &teams = data.teams.nodes;
        // The stored default may name a team that has since left the workspace: then the first.
        std::optional<LinearTeam> selection = teams.first();
        // Matched by id only, so a stored default with outdated fields still picks the listed team
        // with its current ones; if the stored id is that of the second of three teams, index 1 is
        // selected.
        if (const std::optional<LinearTeam> defaultTeam = m_linearConfigurationStore->defaultTeam()) {
            for (const LinearTeam &team : teams) {
                if (team.id == defaultTeam->id) {
                    selection = team;
                    break;
                }
            }
        }
        // List first, selection second, so the index reported by the selection's signal is
        // computed against the new list.
        setTeams(teams);
        setSelectedTeam(selection);
    } catch (const std::exception &error) {
        // Fetch failures are only logged; the composer keeps its previous teams and stays usable.
        logLine(lcLinear, QStringLiteral("Failed to fetch Linear teams: ") + describeException(error));
    } catch (...) {
        logLine(lcLinear, QStringLiteral("Failed to fetch Linear teams: unknown error"));
    }
}

void LinearIssueResultViewModel::createIssue()
{
    // A created issue stays for the composer's life; a second press (a shortcut bypassing the
    // disabled button) must not file a duplicate.
    if (m_isCreating || m_createdIssue || !m_selectedTeam)
        return;
    // The key is read from the store at press time, not kept in the composer.
    const std::optional<QString> apiKey = m_linearConfigurationStore->apiKey();
    if (!apiKey)
        return;
    setCreationError(QString());
    // isCreating true turns areOptionsEnabled and canCreateIssue false, locking the menu, the
    // checkbox and further presses until the task ends.
    setIsCreating(true);
    runCreateIssue(*apiKey, *m_selectedTeam); // fire and forget: the task reports through the properties
}

QCoro::Task<> LinearIssueResultViewModel::runCreateIssue(QString apiKey, LinearTeam team)
{
    const QPointer<LinearIssueResultViewModel> self(this);
    const std::shared_ptr<LinearConnector> connector = m_linearConnector;
    // Read before the first suspension: what the editor holds when the user pressed create.
    const QString title = m_issue.title;
    QString description = m_issue.description;
    const bool attachScreenshot = m_shouldAttachScreenshot;
    const QImage screenshot = m_screenshot;
    try {
        if (attachScreenshot) {
            // The user asked for the capture: without it, no issue is created at all.
            QFuture<QByteArray> encoding = encodePngInBackground(screenshot);
            const QByteArray png = co_await encoding;
            // An empty encoding is raised as the upload error, so it reaches the same catch as a
            // failed upload and no issue is sent.
            if (png.isEmpty())
                throw LinearConnectionError::uploadFailed();
            QCoro::Task<QUrl> uploading = connector->uploadImage(png, apiKey);
            const QUrl assetUrl = co_await uploading;
            // A description "Crash on save" becomes "Crash on save", a blank line, then the
            // Markdown image link to the uploaded asset; full encoding writes characters such as
            // spaces percent-encoded in the link.
            description += QStringLiteral("\n\n![Screenshot](") + assetUrl.toString(QUrl::FullyEncoded)
                + QLatin1Char(')');
        }
        // Sent even if the composer was destroyed meanwhile, since title, description and team are
        // local copies; only the result handling checks self.
        QCoro::Task<LinearIssueCreateResponseData> creating = connector->performRequest<LinearIssueCreateResponseData>(
            LinearGraphQLDocument::issueCreate(),
            LinearIssueCreateVariables{LinearIssueCreateInput{team.id, title, description}}, apiKey);
        const LinearIssueCreateResponseData data = co_await creating;
        // A reply without success or without the issue is treated like any other failure and goes
        // through the catch below.
        if (!data.issueCreate.success || !data.issueCreate.issue)
            throw LinearConnectionError::invalidResponse();
        // Once set, the created issue keeps the options locked and makes createIssue return at its
        // first check.
        if (self)
            self->setCreatedIssue(*data.issueCreate.issue);
    } catch (const std::exception &error) {
        // Shown as well as logged: a press that ends silently reads as if nothing happened.
        logLine(lcLinear, QStringLiteral("Failed to create Linear issue: ") + describeException(error));
        // The same text that is logged becomes creationError for the panel.
        if (self)
            self->setCreationError(describeException(error));
    } catch (...) {
        logLine(lcLinear, QStringLiteral("Failed to create Linear issue: unknown error"));
        if (self)
            self->setCreationError(LinearConnectionError::invalidResponse().description());
    }
    if (self)
        self->setIsCreating(false);
}

void LinearIssueResultViewModel::completeConnection()
{
    // fetchTeams reads the key from the store, so the connect dialog must have saved it before
    // this call or no request is made.
    setLinearConfigured(true);
    fetchTeams();
}

void LinearIssueResultViewModel::setTeams(QList<LinearTeam> teams)
{
    if (m_teams == teams)
        return;
    m_teams = std::move(teams);
    Q_EMIT teamsChanged();
    Q_EMIT teamLabelsChanged();
    Q_EMIT selectedTeamIndexChanged();
}

void LinearIssueResultViewModel::setIsCreating(bool isCreating)
{
    if (m_isCreating == isCreating)
        return;
    m_isCreating = isCreating;
    Q_EMIT isCreatingChanged();
    updateDerivedState();
}

void LinearIssueResultViewModel::setCreatedIssue(const LinearCreatedIssue &issue)
{
    if (m_createdIssue == issue)
        return;
    m_createdIssue = issue;
    Q_EMIT hasCreatedIssueChanged();
    Q_EMIT createdIssueIdentifierChanged();
    Q_EMIT createdIssueUrlChanged();
    Q_EMIT createdIssueLinkTextChanged();
    // Nothing clears m_createdIssue, so this switches areOptionsEnabled and canCreateIssue to
    // false for the composer's life.
    updateDerivedState();
}

void LinearIssueResultViewModel::setCreationError(const QString &creationError)
{
    if (m_creationError == creationError)
        return;
    m_creationError = creationError;
    Q_EMIT creationErrorChanged();
}

void LinearIssueResultViewModel::updateDerivedState()
{
    // The caches start as true and false, matching a fresh composer with no team, so only a real
    // move emits a signal.
    if (m_areOptionsEnabled != areOptionsEnabled()) {
        m_areOptionsEnabled = areOptionsEnabled();
        Q_EMIT areOptionsEnabledChanged();
    }
    if (m_canCreateIssue != canCreateIssue()) {
        m_canCreateIssue = canCreateIssue();
        Q_EMIT canCreateIssueChanged();
    }
}

} // namespace kavelo
