#pragma once

#include "ai/catalog/ExtractedIssue.h"
#include "ai/catalog/LinearCreatedIssue.h"
#include "ai/catalog/LinearTeam.h"
#include "integrations/LinearConfigurationStore.h"
#include "integrations/LinearConnector.h"
#include "processing/LinearConnectViewModel.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace kavelo {

// The Linear issue composer for one extracted issue: the editable title and description, the team
// menu, the "Attach screenshot" choice and the creation of the issue (uploading the capture first
// when asked). Owned by the processing panel's view model; main thread only. Commands report only
// through the properties; failures are logged, never thrown, and the composer stays usable.
class LinearIssueResultViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the composition root")
    Q_PROPERTY(QString issueTitle READ issueTitle WRITE setIssueTitle NOTIFY issueTitleChanged FINAL)
    Q_PROPERTY(QString issueDescription READ issueDescription WRITE setIssueDescription
                   NOTIFY issueDescriptionChanged FINAL)
    Q_PROPERTY(QVariantList teams READ teamMaps NOTIFY teamsChanged FINAL)
    Q_PROPERTY(QStringList teamLabels READ teamLabels NOTIFY teamLabelsChanged FINAL)
    Q_PROPERTY(int selectedTeamIndex READ selectedTeamIndex WRITE setSelectedTeamIndex
                   NOTIFY selectedTeamIndexChanged FINAL)
    Q_PROPERTY(bool shouldAttachScreenshot READ shouldAttachScreenshot WRITE setShouldAttachScreenshot
                   NOTIFY shouldAttachScreenshotChanged FINAL)
    Q_PROPERTY(bool isLinearConfigured READ isLinearConfigured WRITE setLinearConfigured
                   NOTIFY isLinearConfiguredChanged FINAL)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY isCreatingChanged FINAL)
    Q_PROPERTY(bool hasCreatedIssue READ hasCreatedIssue NOTIFY hasCreatedIssueChanged FINAL)
    Q_PROPERTY(QString createdIssueIdentifier READ createdIssueIdentifier NOTIFY createdIssueIdentifierChanged FINAL)
    Q_PROPERTY(QUrl createdIssueUrl READ createdIssueUrl NOTIFY createdIssueUrlChanged FINAL)
    // The label of the link to the created issue: identifier + " · Open in Linear".
    Q_PROPERTY(QString createdIssueLinkText READ createdIssueLinkText NOTIFY createdIssueLinkTextChanged FINAL)
    // The team menu and the checkbox: locked while creating and once the issue exists.
    Q_PROPERTY(bool areOptionsEnabled READ areOptionsEnabled NOTIFY areOptionsEnabledChanged FINAL)
    Q_PROPERTY(bool canCreateIssue READ canCreateIssue NOTIFY canCreateIssueChanged FINAL)
    // Why the last creation failed (the error's own text), "" before and while trying again.
    Q_PROPERTY(QString creationError READ creationError NOTIFY creationErrorChanged FINAL)
    // The dialog shown while Linear is not configured; null without a factory.
    Q_PROPERTY(kavelo::LinearConnectViewModel *connectViewModel READ connectViewModel CONSTANT FINAL)

public:
    // Builds the connect dialog's view model when the composer first needs it.
    using ConnectViewModelFactory = std::function<std::unique_ptr<LinearConnectViewModel>()>;

    // Starts fetching the teams at once when the store reads as configured.
    LinearIssueResultViewModel(ExtractedIssue issue, QImage screenshot,
                               std::shared_ptr<LinearConfigurationStore> linearConfigurationStore,
                               std::shared_ptr<LinearConnector> linearConnector,
                               ConnectViewModelFactory makeConnectViewModel = {}, QObject *parent = nullptr);
    ~LinearIssueResultViewModel() override;

    const ExtractedIssue &issue() const { return m_issue; }
    QString issueTitle() const { return m_issue.title; }
    void setIssueTitle(const QString &title);
    QString issueDescription() const { return m_issue.description; }
    void setIssueDescription(const QString &description);

    const QList<LinearTeam> &teams() const { return m_teams; }
    QVariantList teamMaps() const;
    QStringList teamLabels() const;

    // Choosing a team changes this composition only, never the stored default team.
    std::optional<LinearTeam> selectedTeam() const { return m_selectedTeam; }
    void setSelectedTeam(const std::optional<LinearTeam> &team);
    int selectedTeamIndex() const;
    void setSelectedTeamIndex(int index);

    bool shouldAttachScreenshot() const { return m_shouldAttachScreenshot; }
    void setShouldAttachScreenshot(bool shouldAttachScreenshot);
    bool isLinearConfigured() const { return m_isLinearConfigured; }
    void setLinearConfigured(bool isLinearConfigured);
    bool isCreating() const { return m_isCreating; }

    const std::optional<LinearCreatedIssue> &createdIssue() const { return m_createdIssue; }
    bool hasCreatedIssue() const { return m_createdIssue.has_value(); }
    QString createdIssueIdentifier() const;
    QUrl createdIssueUrl() const;
    QString createdIssueLinkText() const;

    bool areOptionsEnabled() const { return !m_isCreating && !m_createdIssue; }
    bool canCreateIssue() const { return areOptionsEnabled() && m_selectedTeam.has_value(); }
    QString creationError() const { return m_creationError; }

    LinearConnectViewModel *connectViewModel();

    // Loads the workspace's teams and selects the default team (or the first one).
    Q_INVOKABLE void fetchTeams();
    // Creates the issue in the selected team; does nothing while creating, once created, or
    // without a team or key.
    Q_INVOKABLE void createIssue();
    // What the connect dialog's onConnected does here: Linear is configured now, load the teams.
    Q_INVOKABLE void completeConnection();

Q_SIGNALS:
    void issueTitleChanged();
    void issueDescriptionChanged();
    void teamsChanged();
    void teamLabelsChanged();
    void selectedTeamIndexChanged();
    void shouldAttachScreenshotChanged();
    void isLinearConfiguredChanged();
    void isCreatingChanged();
    void hasCreatedIssueChanged();
    void createdIssueIdentifierChanged();
    void createdIssueUrlChanged();
    void createdIssueLinkTextChanged();
    void areOptionsEnabledChanged();
    void canCreateIssueChanged();
    void creationErrorChanged();

private:
    QCoro::Task<> runFetchTeams(QString apiKey);
    QCoro::Task<> runCreateIssue(QString apiKey, LinearTeam team);
    void setTeams(QList<LinearTeam> teams);
    void setIsCreating(bool isCreating);
    void setCreatedIssue(const LinearCreatedIssue &issue);
    void setCreationError(const QString &creationError);
    // Emits the change signals of the derived properties whose value moved.
    void updateDerivedState();

    ExtractedIssue m_issue;
    const QImage m_screenshot;
    const std::shared_ptr<LinearConfigurationStore> m_linearConfigurationStore;
    const std::shared_ptr<LinearConnector> m_linearConnector;
    const ConnectViewModelFactory m_makeConnectViewModel;
    LinearConnectViewModel *m_connectViewModel = nullptr; // child QObject, created on first use
    QList<LinearTeam> m_teams;
    std::optional<LinearTeam> m_selectedTeam;
    bool m_shouldAttachScreenshot = false;
    bool m_isLinearConfigured = false;
    bool m_isCreating = false;
    std::optional<LinearCreatedIssue> m_createdIssue;
    bool m_areOptionsEnabled = true;
    bool m_canCreateIssue = false;
    QString m_creationError;
};

} // namespace kavelo
