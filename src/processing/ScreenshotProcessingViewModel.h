#pragma once

#include "ai/catalog/ExtractedCalendarEvent.h"
#include "ai/catalog/ExtractedContact.h"
#include "ai/catalog/QuickAction.h"
#include "ai/catalog/SmartAction.h"
#include "ai/catalog/SmartActionResult.h"
#include "ai/catalog/SmartActionSuggestion.h"
#include "core/ScreenshotProcessingContext.h"
#include "core/SurfacePresenter.h"
#include "integrations/CaptureAutoCopyOption.h"
#include "processing/ProcessingError.h"
#include "processing/ProcessingServices.h"
#include "processing/QuickActionListModel.h"
#include "processing/SmartActionSuggestionListModel.h"
#include "vision/TextRecognitionState.h"

#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

#include <map>
#include <memory>
#include <optional>

class QTimer;

namespace kavelo {

class SmartActionExecutionResult;

// The state and commands behind one capture's floating panel: on-device text recognition, the
// suggested smart actions, their execution and result cache, the quick actions, the free question,
// retries, and dismissing the panel when the user never touches it. One per capture, created by
// the composition root (create()), owned by the panel and released when it closes; tasks still
// running keep it alive until they finish. Main thread only.
//
// QML sees the suggestions and quick actions as item models whose rows carry their own state, the
// shown result's kind as ResultKind, and actions by their catalog identifiers ("extract-code",
// "copy-text"); C++ callers use the typed accessors and overloads.
class ScreenshotProcessingViewModel : public QObject, public std::enable_shared_from_this<ScreenshotProcessingViewModel>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the composition root for each capture")
    Q_PROPERTY(bool shouldShowPromptInput READ shouldShowPromptInput NOTIFY shouldShowPromptInputChanged FINAL)
    Q_PROPERTY(QString askAIPrompt READ askAIPrompt WRITE setAskAIPrompt NOTIFY askAIPromptChanged FINAL)
    Q_PROPERTY(bool isAskAIResponseProcessing READ isAskAIResponseProcessing NOTIFY isAskAIResponseProcessingChanged FINAL)
    Q_PROPERTY(bool isAskAIResponseReady READ isAskAIResponseReady NOTIFY isAskAIResponseReadyChanged FINAL)
    Q_PROPERTY(QString askAIResponse READ askAIResponse NOTIFY askAIResponseChanged FINAL)
    Q_PROPERTY(bool isComposingSmartActions READ isComposingSmartActions NOTIFY isComposingSmartActionsChanged FINAL)
    Q_PROPERTY(bool isSmartActionExecuting READ isSmartActionExecuting NOTIFY isSmartActionExecutingChanged FINAL)
    // The suggestions with their state (running, just completed, has a preview); the same model
    // for the view model's life, its signal says the list changed.
    Q_PROPERTY(kavelo::SmartActionSuggestionListModel *smartActionSuggestions READ smartActionSuggestionModel
                   NOTIFY smartActionSuggestionsChanged FINAL)
    // The identifier of the action in flight, "" when none.
    Q_PROPERTY(QString executingSmartAction READ executingSmartActionId NOTIFY executingSmartActionChanged FINAL)
    Q_PROPERTY(bool isSmartActionBadgeVisible READ isSmartActionBadgeVisible NOTIFY isSmartActionBadgeVisibleChanged FINAL)
    // Action identifier → result map (resultMap()).
    Q_PROPERTY(QVariantMap smartActionResults READ smartActionResultMaps NOTIFY smartActionResultsChanged FINAL)
    Q_PROPERTY(QString lastExecutedSmartAction READ lastExecutedSmartActionId NOTIFY lastExecutedSmartActionChanged FINAL)
    Q_PROPERTY(bool shouldDisplaySmartActionResult READ shouldDisplaySmartActionResult NOTIFY shouldDisplaySmartActionResultChanged FINAL)
    // The quick actions, left to right, with their state; the same model for the view model's life.
    Q_PROPERTY(kavelo::QuickActionListModel *quickActions READ quickActionModel NOTIFY quickActionsChanged FINAL)
    // "recognizing", "recognized" or "failed".
    Q_PROPERTY(QString textRecognitionState READ textRecognitionStateName NOTIFY textRecognitionStateChanged FINAL)
    Q_PROPERTY(QString recognizedText READ recognizedText NOTIFY textRecognitionStateChanged FINAL)
    // {"case", "message", "canRetry"}; empty when there is no error.
    Q_PROPERTY(QVariantMap processingError READ processingErrorMap NOTIFY processingErrorChanged FINAL)
    Q_PROPERTY(QImage screenshotImage READ screenshotImage CONSTANT FINAL)
    // The result view: what it shows for lastExecutedSmartAction.
    Q_PROPERTY(QVariantMap currentResult READ currentResultMap NOTIFY currentResultChanged FINAL)
    Q_PROPERTY(ResultKind currentResultKind READ currentResultKind NOTIFY currentResultChanged FINAL)
    Q_PROPERTY(QString currentResultDisplayText READ currentResultDisplayText NOTIFY currentResultChanged FINAL)
    Q_PROPERTY(QImage currentResultImage READ currentResultImageOrNull NOTIFY currentResultChanged FINAL)
    Q_PROPERTY(bool isDisplayedActionExecuting READ isDisplayedActionExecuting NOTIFY isDisplayedActionExecutingChanged FINAL)
    // The Linear composer of the shown result when it is an extracted issue, else null.
    Q_PROPERTY(kavelo::LinearIssueResultViewModel *currentLinearIssueComposer READ currentLinearIssueComposer
                   NOTIFY currentResultChanged FINAL)

public:
    // What the result view shows for the displayed action; None before it has a result.
    enum class ResultKind { None, Text, Image, Contact, CalendarEvent, LinearIssue };
    Q_ENUM(ResultKind)

    // Builds the view model and runs its start-up: quick actions, the automatic image copy,
    // recognition (which starts on the next turn of the event loop, once the caller holds the view
    // model) and the automatic hiding. The durations are in seconds.
    static std::shared_ptr<ScreenshotProcessingViewModel> create(ScreenshotProcessingContext context,
                                                                 ProcessingServices services,
                                                                 std::weak_ptr<SurfacePresenter> surfacePresenter,
                                                                 double completedBadgeDisplayDuration,
                                                                 double processingViewAutoHidingDelay);
    // A view model of no capture that starts nothing (no copy, no recognition, no hiding): the
    // panel is drawn once over it while the application is idle, so that the first capture finds
    // the panel's views loaded.
    static std::shared_ptr<ScreenshotProcessingViewModel> createIdle(ProcessingServices services);
    ~ScreenshotProcessingViewModel() override;

    // Observable state.
    bool shouldShowPromptInput() const { return m_shouldShowPromptInput; }
    const QString &askAIPrompt() const { return m_askAIPrompt; }
    void setAskAIPrompt(const QString &prompt);
    bool isAskAIResponseProcessing() const { return m_isAskAIResponseProcessing; }
    bool isAskAIResponseReady() const { return m_isAskAIResponseReady; }
    const QString &askAIResponse() const { return m_askAIResponse; }
    bool isComposingSmartActions() const { return m_isComposingSmartActions; }
    bool isSmartActionExecuting() const { return m_isSmartActionExecuting; }
    const QList<SmartActionSuggestion> &smartActionSuggestions() const { return m_smartActionSuggestions; }
    SmartActionSuggestionListModel *smartActionSuggestionModel() const { return m_smartActionSuggestionModel; }
    const std::optional<SmartAction> &executingSmartAction() const { return m_executingSmartAction; }
    QString executingSmartActionId() const;
    bool isSmartActionBadgeVisible() const { return m_isSmartActionBadgeVisible; }
    const std::map<SmartAction, SmartActionResult> &smartActionResults() const { return m_smartActionResults; }
    QVariantMap smartActionResultMaps() const;
    const std::optional<SmartAction> &lastExecutedSmartAction() const { return m_lastExecutedSmartAction; }
    QString lastExecutedSmartActionId() const;
    bool shouldDisplaySmartActionResult() const { return m_shouldDisplaySmartActionResult; }
    const QList<QuickAction> &quickActions() const { return m_quickActions; }
    QuickActionListModel *quickActionModel() const { return m_quickActionModel; }
    const TextRecognitionState &textRecognitionState() const { return m_textRecognitionState; }
    QString textRecognitionStateName() const;
    const std::optional<ProcessingError> &processingError() const { return m_processingError; }
    QVariantMap processingErrorMap() const;

    // Fixed at construction.
    const ScreenshotProcessingContext &screenshotProcessingContext() const { return m_screenshotProcessingContext; }
    QImage screenshotImage() const { return m_screenshotProcessingContext.screenshotImage; }
    double completedBadgeDisplayDuration() const { return m_completedBadgeDisplayDuration; }
    double processingViewAutoHidingDelay() const { return m_processingViewAutoHidingDelay; }
    const QList<SmartAction> &avaiableSmartActions() const { return m_avaiableSmartActions; }
    // Whether the automatic hiding is still pending.
    bool isAutoHidingPending() const { return m_processingViewAutoHidingTask != nullptr; }
    const std::shared_ptr<SettingsPresenter> &settingsPresenter() const { return m_settingsPresenter; }

    // Queries. The QML forms take action identifiers (an unknown one reads as false); bindings
    // re-evaluate them by also reading the properties they depend on.
    // The assembled text when recognition succeeded, "" in every other state.
    QString recognizedText() const;
    bool isExecuting(SmartAction action) const;
    Q_INVOKABLE bool isExecuting(const QString &actionId) const;
    bool isRecentlyCompleted(SmartAction action) const;
    Q_INVOKABLE bool isRecentlyCompleted(const QString &actionId) const;
    bool hasResult(SmartAction action) const;
    Q_INVOKABLE bool hasResult(const QString &actionId) const;
    std::optional<SmartActionResult> currentResult() const;
    QVariantMap currentResultMap() const;
    ResultKind currentResultKind() const;
    std::optional<QImage> currentResultImage() const;
    QImage currentResultImageOrNull() const { return currentResultImage().value_or(QImage()); }
    QString currentResultDisplayText() const;
    bool isDisplayedActionExecuting() const;
    // One composer per Linear result, kept while the result is: going back and showing it again
    // finds the same edits and the same created issue, so an issue is never filed twice.
    LinearIssueResultViewModel *currentLinearIssueComposer() const;
    bool isQuickActionEnabled(QuickAction quickAction) const;
    Q_INVOKABLE bool isQuickActionEnabled(const QString &quickActionId) const;
    bool isQuickActionLoading(QuickAction quickAction) const;
    Q_INVOKABLE bool isQuickActionLoading(const QString &quickActionId) const;

    // Commands.
    void performSmartAction(SmartAction action);
    Q_INVOKABLE void performSmartAction(const QString &actionId);
    void showResult(SmartAction action);
    Q_INVOKABLE void showResult(const QString &actionId);
    Q_INVOKABLE void hideResult();
    Q_INVOKABLE void regenerateResult();
    Q_INVOKABLE void copyCurrentResult();
    Q_INVOKABLE void saveCurrentResult();
    Q_INVOKABLE void previewCurrentResultImage();
    // True when saved; a failure is logged and gives false.
    QCoro::Task<bool> saveEventToCalendar(ExtractedCalendarEvent event);
    QCoro::Task<bool> saveEventAsReminder(ExtractedCalendarEvent event);
    QCoro::Task<bool> saveContactToContacts(ExtractedContact contact);
    // The result forms' edited records as maps (the keys of the records, dates as date-times); the
    // task's value is the boolean above.
    Q_INVOKABLE QCoro::QmlTask saveEventToCalendar(const QVariantMap &event);
    Q_INVOKABLE QCoro::QmlTask saveEventAsReminder(const QVariantMap &event);
    Q_INVOKABLE QCoro::QmlTask saveContactToContacts(const QVariantMap &contact);
    void performQuickAction(QuickAction quickAction);
    Q_INVOKABLE void performQuickAction(const QString &quickActionId);
    Q_INVOKABLE void submitAskAIPrompt();
    Q_INVOKABLE void saveAskAIResponse();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void cancelAutoHiding();

    // A result as QML reads it: {"kind": "text"|"image"|"contact"|"calendarEvent"|"linearIssue"} plus
    // "text", "image", or the record's fields.
    static QVariantMap resultMap(const SmartActionResult &result);

Q_SIGNALS:
    void shouldShowPromptInputChanged();
    void askAIPromptChanged();
    void isAskAIResponseProcessingChanged();
    void isAskAIResponseReadyChanged();
    void askAIResponseChanged();
    void isComposingSmartActionsChanged();
    void isSmartActionExecutingChanged();
    void smartActionSuggestionsChanged();
    void executingSmartActionChanged();
    void isSmartActionBadgeVisibleChanged();
    void smartActionResultsChanged();
    void lastExecutedSmartActionChanged();
    void shouldDisplaySmartActionResultChanged();
    void quickActionsChanged();
    void textRecognitionStateChanged();
    void processingErrorChanged();
    void currentResultChanged();
    void isDisplayedActionExecutingChanged();

private:
    ScreenshotProcessingViewModel(ScreenshotProcessingContext context, ProcessingServices services,
                                  std::weak_ptr<SurfacePresenter> surfacePresenter,
                                  double completedBadgeDisplayDuration, double processingViewAutoHidingDelay);

    void startProcessing();
    void scheduleAutoHiding();

    QCoro::Task<> runRecognitionStep();
    QCoro::Task<> runComposingStep();
    QCoro::Task<> runExecutionStep(SmartAction action);
    QCoro::Task<> runQuestion(QString prompt);
    void runBadge(SmartAction action);
    QCoro::Task<> runAutoHiding();
    static QCoro::Task<bool> runSave(QString failurePrefix, QCoro::Task<> save);

    void applyExecutionResult(SmartAction action, const SmartActionExecutionResult &result);
    void copyRecognizedText();

    void setShouldShowPromptInput(bool value);
    void setAskAIResponseProcessing(bool value);
    void setAskAIResponseReady(bool value);
    void setAskAIResponse(const QString &value);
    void setComposingSmartActions(bool value);
    void setSmartActionSuggestions(const QList<SmartActionSuggestion> &value);
    // Also the only writer of isSmartActionExecuting.
    void setExecutingSmartAction(std::optional<SmartAction> value);
    void setSmartActionBadgeVisible(bool value);
    void storeSmartActionResult(SmartAction action, SmartActionResult result);
    void setLastExecutedSmartAction(std::optional<SmartAction> value);
    void setShouldDisplaySmartActionResult(bool value);
    void setTextRecognitionState(TextRecognitionState value);
    void setProcessingError(std::optional<ProcessingError> value);
    // Emits isDisplayedActionExecutingChanged when the derived value moved.
    void updateDisplayedActionExecuting();
    // Hand the models the rows derived from the current state; unchanged rows stay quiet.
    void publishSuggestionRows();
    void publishQuickActionRows();

    bool m_shouldShowPromptInput = false;
    QString m_askAIPrompt;
    bool m_isAskAIResponseProcessing = false;
    bool m_isAskAIResponseReady = false;
    QString m_askAIResponse;
    bool m_isComposingSmartActions = false;
    bool m_isSmartActionExecuting = false;
    QList<SmartActionSuggestion> m_smartActionSuggestions;
    std::optional<SmartAction> m_executingSmartAction;
    bool m_isSmartActionBadgeVisible = false;
    std::map<SmartAction, SmartActionResult> m_smartActionResults;
    std::optional<SmartAction> m_lastExecutedSmartAction;
    bool m_shouldDisplaySmartActionResult = false;
    QList<QuickAction> m_quickActions;
    TextRecognitionState m_textRecognitionState = TextRecognitionState::recognizing();
    std::optional<ProcessingError> m_processingError;

    const ScreenshotProcessingContext m_screenshotProcessingContext;
    const double m_completedBadgeDisplayDuration;
    const double m_processingViewAutoHidingDelay;
    // The pending automatic hiding: a single-shot timer on the monotonic clock; destroying it is
    // the cancellation.
    std::unique_ptr<QTimer> m_processingViewAutoHidingTask;
    // Hides the badge of the copy that started it, unless another action came since.
    std::unique_ptr<QTimer> m_badgeTimer;
    std::optional<SmartAction> m_badgeAction;
    const QList<SmartAction> m_avaiableSmartActions;
    // Read once, so that the quick actions shown and the automatic copies agree.
    const CaptureAutoCopyOption m_captureAutoCopyOption;
    bool m_isDisplayedActionExecuting = false;
    // Children of this view model.
    SmartActionSuggestionListModel *const m_smartActionSuggestionModel;
    QuickActionListModel *const m_quickActionModel;
    // Children of this view model; a new result of the action replaces its composer.
    std::map<SmartAction, QPointer<LinearIssueResultViewModel>> m_linearIssueComposers;
    const std::function<std::unique_ptr<LinearIssueResultViewModel>(const ExtractedIssue &, const QImage &)>
        m_makeLinearIssueResultViewModel;

    const std::shared_ptr<ClipboardCopier> m_clipboardCopier;
    const std::shared_ptr<ScreenshotSaver> m_screenshotSaver;
    const std::shared_ptr<TextSaver> m_textSaver;
    const std::shared_ptr<ScreenshotAssistant> m_screenshotAssistant;
    const std::shared_ptr<SmartActionSelector> m_smartActionSelector;
    const std::shared_ptr<SmartActionExecutor> m_smartActionExecutor;
    const std::shared_ptr<ContactSaver> m_contactSaver;
    const std::shared_ptr<CalendarEventSaver> m_calendarEventSaver;
    const std::shared_ptr<SettingsStore> m_settingsStore;
    const std::shared_ptr<TextRecognizer> m_textRecognizer;
    const std::shared_ptr<SettingsPresenter> m_settingsPresenter;
    const std::weak_ptr<SurfacePresenter> m_surfacePresenter;
};

} // namespace kavelo
