/*
 * Drives the processing panel for one capture. create starts text recognition, which then composes
 * smart-action suggestions from the image and the recognized text; QML commands run smart actions,
 * quick actions, free questions and saves on top of that. Every observable value goes through a
 * setter that returns early when unchanged, emits its signal and republishes the quick-action or
 * suggestion rows derived from it, so the two list models follow the fields. Long steps are QCoro
 * coroutines that hold the service they await strongly but the view model only weakly, and drop
 * their outcome when the view model is gone. The object is owned through a shared_ptr whose
 * deleter calls deleteLater, and a timer fades the panel out unless a user command cancels it
 * first.
 */
#include "processing/ScreenshotProcessingViewModel.h"

#include "ai/AiLog.h"
#include "ai/catalog/SmartActionExecutionResult.h"
#include "api/APIClientError.h"
#include "core/AppNotifications.h"
#include "core/ConsoleLog.h"
#include "core/DecodingError.h"
#include "core/Error.h"
#include "processing/ProcessingLog.h"
#include "vision/VisionLog.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTimer>

#include <chrono>
#include <cmath>

namespace kavelo {

namespace {

// Every QML-facing command starts a task that must never let an exception escape into Qt's event
// dispatch; this names whatever was thrown.
QString describeCurrentException()
{
    // Must be called from inside a catch handler: a bare throw with no exception in flight calls
    // std::terminate.
    try {
        throw;
    } catch (const std::exception &error) {
        return describeException(error);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Rethrows only to inspect the type. Only an APIClientError whose case is tooManyRequests counts;
// every other exception gives false, so the caller reports its generic failure instead of the
// quota message.
bool isQuotaExhausted(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIClientError &clientError) {
        return clientError.errorCase() == APIClientError::Case::tooManyRequests;
    } catch (...) {
        return false;
    }
}

std::chrono::milliseconds milliseconds(double seconds)
{
    // Rounds to the nearest millisecond and clamps at zero: 1.2345 s gives llround(1234.5) = 1235
    // ms, and -0.5 s gives -1, which becomes 0.
    return std::chrono::milliseconds(std::max<qint64>(0, std::llround(seconds * 1000.0)));
}

// A missing key and a present value that does not convert to a valid QDateTime (a null or a
// non-date string) are told apart by the DecodingError case.
QDateTime requireDateTime(const QVariantMap &map, const QString &key)
{
    if (!map.contains(key))
        throw DecodingError(DecodingError::Case::keyNotFound, key);
    const QDateTime date = map.value(key).toDateTime();
    if (!date.isValid())
        throw DecodingError(DecodingError::Case::typeMismatch, key, QStringLiteral("expected a date"));
    return date;
}

QString requireText(const QVariantMap &map, const QString &key)
{
    if (!map.contains(key))
        throw DecodingError(DecodingError::Case::keyNotFound, key);
    const QVariant value = map.value(key);
    // Anything QVariant can turn into a string passes, so a number under a text key is accepted as
    // its string form.
    if (!value.canConvert<QString>())
        throw DecodingError(DecodingError::Case::typeMismatch, key, QStringLiteral("expected a string"));
    return value.toString();
}

// All five keys are required, location and notes included; an empty string is accepted. The first
// failing key throws and the rest is not read.
ExtractedCalendarEvent eventFromMap(const QVariantMap &map)
{
    ExtractedCalendarEvent event;
    event.title = requireText(map, QStringLiteral("title"));
    event.startDate = requireDateTime(map, QStringLiteral("startDate"));
    event.endDate = requireDateTime(map, QStringLiteral("endDate"));
    event.location = requireText(map, QStringLiteral("location"));
    event.notes = requireText(map, QStringLiteral("notes"));
    return event;
}

// A QML-side slip must not become a "false" without a line: the task logs like a failed save. The
// decoding and the start of the save run before the first suspension, inside the caller's call.
template<typename Record, typename Save>
QCoro::Task<bool> saveFromMap(QString failurePrefix, QVariantMap map, Record (*decode)(const QVariantMap &), Save save)
{
    std::optional<Record> record;
    try {
        // Whatever decode throws is caught here, so QML receives false with a logged reason
        // instead of an exception leaving the task.
        record = decode(map);
    } catch (...) {
        logLine(lcProcessing, failurePrefix + describeCurrentException());
        co_return false;
    }
    // Calling save starts the service's work now, while the caller is still in its call; only the
    // waiting for its end is suspended.
    QCoro::Task<bool> saving = save(std::move(*record));
    co_return co_await saving;
}

ExtractedContact contactFromMap(const QVariantMap &map)
{
    // The accepted shape is whatever ExtractedContact::fromJson accepts; anything it throws is
    // logged by saveFromMap.
    return ExtractedContact::fromJson(QJsonObject::fromVariantMap(map));
}

QVariantMap eventMap(const ExtractedCalendarEvent &event)
{
    // Uses exactly the keys eventFromMap reads, so a map produced here decodes back through it as
    // long as its dates stay valid.
    return QVariantMap{{QStringLiteral("title"), event.title},
                       {QStringLiteral("startDate"), event.startDate},
                       {QStringLiteral("endDate"), event.endDate},
                       {QStringLiteral("location"), event.location},
                       {QStringLiteral("notes"), event.notes}};
}

} // namespace

std::shared_ptr<ScreenshotProcessingViewModel>
ScreenshotProcessingViewModel::create(ScreenshotProcessingContext context, ProcessingServices services,
                                      std::weak_ptr<SurfacePresenter> surfacePresenter,
                                      double completedBadgeDisplayDuration, double processingViewAutoHidingDelay)
{
    // Released through the event loop: the last owner may let go inside a signal this object or
    // one of its timers is still emitting.
    std::shared_ptr<ScreenshotProcessingViewModel> viewModel(
        new ScreenshotProcessingViewModel(std::move(context), std::move(services), std::move(surfacePresenter),
                                          completedBadgeDisplayDuration, processingViewAutoHidingDelay),
        [](ScreenshotProcessingViewModel *object) { object->deleteLater(); });
    // Must run after the shared_ptr owns the object: startProcessing calls shared_from_this, which
    // would fail inside the constructor.
    viewModel->startProcessing();
    return viewModel;
}

std::shared_ptr<ScreenshotProcessingViewModel> ScreenshotProcessingViewModel::createIdle(ProcessingServices services)
{
    // An idle view model never calls startProcessing: no quick actions, no recognition, no
    // auto-hiding, no surface presenter and zero durations.
    return std::shared_ptr<ScreenshotProcessingViewModel>(
        new ScreenshotProcessingViewModel(ScreenshotProcessingContext{}, std::move(services), {}, 0, 0),
        [](ScreenshotProcessingViewModel *object) { object->deleteLater(); });
}

// The auto-copy option and the offered smart actions are taken once here, so a settings change
// during a capture leaves this panel's quick actions and suggestions as they were. Both list
// models are QObject children and go with the view model.
ScreenshotProcessingViewModel::ScreenshotProcessingViewModel(ScreenshotProcessingContext context,
                                                             ProcessingServices services,
                                                             std::weak_ptr<SurfacePresenter> surfacePresenter,
                                                             double completedBadgeDisplayDuration,
                                                             double processingViewAutoHidingDelay)
    : m_screenshotProcessingContext(std::move(context))
    , m_completedBadgeDisplayDuration(completedBadgeDisplayDuration)
    , m_processingViewAutoHidingDelay(processingViewAutoHidingDelay)
    , m_avaiableSmartActions(offeredSmartActions())
    , m_captureAutoCopyOption(services.settingsStore->captureAutoCopyOption())
    , m_smartActionSuggestionModel(new SmartActionSuggestionListModel(this))
    , m_quickActionModel(new QuickActionListModel(this))
    , m_makeLinearIssueResultViewModel(std::move(services.makeLinearIssueResultViewModel))
    , m_clipboardCopier(std::move(services.clipboardCopier))
    , m_screenshotSaver(std::move(services.screenshotSaver))
    , m_textSaver(std::move(services.textSaver))
    , m_screenshotAssistant(std::move(services.screenshotAssistant))
    , m_smartActionSelector(std::move(services.smartActionSelector))
    , m_smartActionExecutor(std::move(services.smartActionExecutor))
    , m_contactSaver(std::move(services.contactSaver))
    , m_calendarEventSaver(std::move(services.calendarEventSaver))
    , m_settingsStore(std::move(services.settingsStore))
    , m_textRecognizer(std::move(services.textRecognizer))
    , m_settingsPresenter(std::move(services.settingsPresenter))
    , m_surfacePresenter(std::move(surfacePresenter))
{
}

ScreenshotProcessingViewModel::~ScreenshotProcessingViewModel() = default;

void ScreenshotProcessingViewModel::startProcessing()
{
    // The image is already on the clipboard unless the user chose otherwise, so copying it again
    // is offered only then; copying text is offered unless it happens by itself.
    QList<QuickAction> quickActions{QuickAction::save, QuickAction::askAI};
    // Worked cases: option image gives copyText, save, askAI; option text gives copyImage, save,
    // askAI; any other option gives copyImage, copyText, save, askAI.
    if (m_captureAutoCopyOption != CaptureAutoCopyOption::text)
        quickActions.prepend(QuickAction::copyText);
    if (m_captureAutoCopyOption != CaptureAutoCopyOption::image)
        quickActions.prepend(QuickAction::copyImage);
    m_quickActions = quickActions;
    // The rows are published before the signal, so QML reading the list on quickActionsChanged
    // already sees them.
    publishQuickActionRows();
    Q_EMIT quickActionsChanged();

    if (m_captureAutoCopyOption == CaptureAutoCopyOption::image) {
        // Taking the clipboard waits for the X server to answer; nobody pastes within the panel's
        // first frame, so that goes first. The copy is made even if the panel closes before.
        auto copy = [copier = m_clipboardCopier, image = m_screenshotProcessingContext.screenshotImage] {
            copier->copyImageToClipboard(image);
        };
        // Without a presenter (expired, or never given) the image is copied at once.
        if (const std::shared_ptr<SurfacePresenter> presenter = m_surfacePresenter.lock())
            presenter->afterProcessingPanelShows(std::move(copy));
        else
            copy();
    }

    // While recognizing, the copyText row is both loading and disabled, because recognizedText is
    // still empty.
    setTextRecognitionState(TextRecognitionState::recognizing());
    // The skeleton button shows while recognition runs.
    setComposingSmartActions(true);
    // On the next turn: whoever asked for this view model holds it and observes it before the
    // first result can arrive, even from a recognizer that answers at once.
    QTimer::singleShot(0, this, [self = shared_from_this()] { self->runRecognitionStep(); });

    // Auto-hiding is scheduled only here; once a user command cancels it, nothing schedules it
    // again.
    scheduleAutoHiding();
}

// MARK: - Observable state

void ScreenshotProcessingViewModel::setAskAIPrompt(const QString &prompt)
{
    // Every setter below returns early on an equal value, so QML bindings and the row models react
    // only to real changes.
    if (m_askAIPrompt == prompt)
        return;
    m_askAIPrompt = prompt;
    Q_EMIT askAIPromptChanged();
}

void ScreenshotProcessingViewModel::setShouldShowPromptInput(bool value)
{
    if (m_shouldShowPromptInput == value)
        return;
    m_shouldShowPromptInput = value;
    // The askAI row's isActive flag follows the prompt input, so the quick-action rows must be
    // rebuilt.
    publishQuickActionRows();
    Q_EMIT shouldShowPromptInputChanged();
}

void ScreenshotProcessingViewModel::setAskAIResponseProcessing(bool value)
{
    if (m_isAskAIResponseProcessing == value)
        return;
    m_isAskAIResponseProcessing = value;
    Q_EMIT isAskAIResponseProcessingChanged();
}

void ScreenshotProcessingViewModel::setAskAIResponseReady(bool value)
{
    if (m_isAskAIResponseReady == value)
        return;
    m_isAskAIResponseReady = value;
    Q_EMIT isAskAIResponseReadyChanged();
}

void ScreenshotProcessingViewModel::setAskAIResponse(const QString &value)
{
    if (m_askAIResponse == value)
        return;
    m_askAIResponse = value;
    Q_EMIT askAIResponseChanged();
}

void ScreenshotProcessingViewModel::setComposingSmartActions(bool value)
{
    if (m_isComposingSmartActions == value)
        return;
    m_isComposingSmartActions = value;
    Q_EMIT isComposingSmartActionsChanged();
}

void ScreenshotProcessingViewModel::setSmartActionSuggestions(const QList<SmartActionSuggestion> &value)
{
    if (m_smartActionSuggestions == value)
        return;
    m_smartActionSuggestions = value;
    // Each suggestion row carries the suggestion's own context and subtitle length, so a new list
    // rebuilds the rows.
    publishSuggestionRows();
    Q_EMIT smartActionSuggestionsChanged();
}

void ScreenshotProcessingViewModel::setExecutingSmartAction(std::optional<SmartAction> value)
{
    if (m_executingSmartAction == value)
        return;
    m_executingSmartAction = value;
    // The executing flag feeds each suggestion row, so the rows are republished before any signal.
    publishSuggestionRows();
    Q_EMIT executingSmartActionChanged();
    // The boolean view is derived and emitted only when it flips between some action and none.
    if (m_isSmartActionExecuting != value.has_value()) {
        m_isSmartActionExecuting = value.has_value();
        Q_EMIT isSmartActionExecutingChanged();
    }
    // The displayed-executing flag depends on both this value and the last executed action, so it
    // is recomputed here and in that setter.
    updateDisplayedActionExecuting();
}

void ScreenshotProcessingViewModel::setSmartActionBadgeVisible(bool value)
{
    if (m_isSmartActionBadgeVisible == value)
        return;
    m_isSmartActionBadgeVisible = value;
    publishSuggestionRows();
    Q_EMIT isSmartActionBadgeVisibleChanged();
}

void ScreenshotProcessingViewModel::storeSmartActionResult(SmartAction action, SmartActionResult result)
{
    // Any composer for this action is discarded first, whatever kind the new result is, so a text
    // result replacing a Linear issue leaves no stale composer.
    if (const auto composer = m_linearIssueComposers.find(action); composer != m_linearIssueComposers.end()) {
        // The view may still hold the old composer until it rebuilds for the new result.
        if (composer->second)
            composer->second->deleteLater();
        m_linearIssueComposers.erase(composer);
    }
    // A composer is made only for a Linear issue result and only when the factory was given; a
    // factory that returns null leaves the result stored without one.
    if (result.kind() == SmartActionResult::Kind::linearIssue && m_makeLinearIssueResultViewModel) {
        if (std::unique_ptr<LinearIssueResultViewModel> composer
            = m_makeLinearIssueResultViewModel(*result.linearIssue(), m_screenshotProcessingContext.screenshotImage)) {
            // The view model becomes the composer's QObject parent, so releasing the unique_ptr
            // hands ownership to it.
            composer->setParent(this);
            m_linearIssueComposers.emplace(action, composer.release());
        }
    }
    m_smartActionResults.insert_or_assign(action, std::move(result));
    publishSuggestionRows();
    Q_EMIT smartActionResultsChanged();
    // Only a change to the shown action's result changes the current result;
    // setLastExecutedSmartAction announces the other case itself.
    if (m_lastExecutedSmartAction == action)
        Q_EMIT currentResultChanged();
}

void ScreenshotProcessingViewModel::setLastExecutedSmartAction(std::optional<SmartAction> value)
{
    if (m_lastExecutedSmartAction == value)
        return;
    m_lastExecutedSmartAction = value;
    // Which action is last executed decides each row's recently-completed and has-result flags, so
    // the rows are rebuilt.
    publishSuggestionRows();
    Q_EMIT lastExecutedSmartActionChanged();
    Q_EMIT currentResultChanged();
    updateDisplayedActionExecuting();
}

void ScreenshotProcessingViewModel::setShouldDisplaySmartActionResult(bool value)
{
    if (m_shouldDisplaySmartActionResult == value)
        return;
    m_shouldDisplaySmartActionResult = value;
    Q_EMIT shouldDisplaySmartActionResultChanged();
}

void ScreenshotProcessingViewModel::setTextRecognitionState(TextRecognitionState value)
{
    if (m_textRecognitionState == value)
        return;
    m_textRecognitionState = std::move(value);
    publishQuickActionRows();
    Q_EMIT textRecognitionStateChanged();
}

void ScreenshotProcessingViewModel::setProcessingError(std::optional<ProcessingError> value)
{
    if (m_processingError == value)
        return;
    m_processingError = std::move(value);
    Q_EMIT processingErrorChanged();
}

void ScreenshotProcessingViewModel::updateDisplayedActionExecuting()
{
    // The derived value is cached only so that its signal fires on an actual change.
    const bool value = isDisplayedActionExecuting();
    if (m_isDisplayedActionExecuting == value)
        return;
    m_isDisplayedActionExecuting = value;
    Q_EMIT isDisplayedActionExecutingChanged();
}

void ScreenshotProcessingViewModel::publishSuggestionRows()
{
    QList<SmartActionSuggestionListModel::Row> rows;
    rows.reserve(m_smartActionSuggestions.size());
    for (const SmartActionSuggestion &suggestion : m_smartActionSuggestions) {
        const SmartAction action = suggestion.action();
        const bool recentlyCompleted = isRecentlyCompleted(action);
        // The last flag is hasResult && !recentlyCompleted: after copying extractCode, the row
        // shows completed while the badge is visible, and shows that a result is stored once the
        // badge timer hides it.
        rows.append({action, suggestion.context(), suggestion.maximumSubtitleLength(), isExecuting(action),
                     recentlyCompleted, hasResult(action) && !recentlyCompleted});
    }
    m_smartActionSuggestionModel->setRows(rows);
}

QString ScreenshotProcessingViewModel::executingSmartActionId() const
{
    // Empty string when nothing runs, which QML can compare against an action id.
    return m_executingSmartAction ? kavelo::id(*m_executingSmartAction) : QString();
}

QVariantMap ScreenshotProcessingViewModel::smartActionResultMaps() const
{
    QVariantMap maps;
    // Keyed by action id, one map per stored result in the shape resultMap gives.
    for (const auto &[action, result] : m_smartActionResults)
        maps.insert(kavelo::id(action), resultMap(result));
    return maps;
}

QString ScreenshotProcessingViewModel::lastExecutedSmartActionId() const
{
    return m_lastExecutedSmartAction ? kavelo::id(*m_lastExecutedSmartAction) : QString();
}

void ScreenshotProcessingViewModel::publishQuickActionRows()
{
    QList<QuickActionListModel::Row> rows;
    rows.reserve(m_quickActions.size());
    for (const QuickAction quickAction : m_quickActions) {
        // isActive is true only for askAI, and only while the question field is open.
        rows.append({quickAction, isQuickActionEnabled(quickAction), isQuickActionLoading(quickAction),
                     quickAction == QuickAction::askAI && m_shouldShowPromptInput});
    }
    m_quickActionModel->setRows(rows);
}

QString ScreenshotProcessingViewModel::textRecognitionStateName() const
{
    switch (m_textRecognitionState.kind()) {
    case TextRecognitionState::Kind::recognizing:
        return QStringLiteral("recognizing");
    case TextRecognitionState::Kind::recognized:
        return QStringLiteral("recognized");
    case TextRecognitionState::Kind::failed:
        return QStringLiteral("failed");
    }
    return QString();
}

QVariantMap ScreenshotProcessingViewModel::processingErrorMap() const
{
    // An empty map when there is no error, so QML can test for one by emptiness.
    if (!m_processingError)
        return {};
    return QVariantMap{{QStringLiteral("case"), m_processingError->caseName()},
                       {QStringLiteral("message"), m_processingError->displayMessage()},
                       {QStringLiteral("canRetry"), m_processingError->isRetryable()}};
}

// Every map carries a "kind" entry; contact and calendar event fields are merged into the same map
// next to it.
QVariantMap ScreenshotProcessingViewModel::resultMap(const SmartActionResult &result)
{
    switch (result.kind()) {
    case SmartActionResult::Kind::text:
        return {{QStringLiteral("kind"), QStringLiteral("text")}, {QStringLiteral("text"), *result.text()}};
    case SmartActionResult::Kind::image:
        return {{QStringLiteral("kind"), QStringLiteral("image")}, {QStringLiteral("image"), *result.image()}};
    case SmartActionResult::Kind::contact: {
        QVariantMap map = result.contact()->toJson().toVariantMap();
        map.insert(QStringLiteral("kind"), QStringLiteral("contact"));
        return map;
    }
    case SmartActionResult::Kind::calendarEvent: {
        QVariantMap map = eventMap(*result.calendarEvent());
        map.insert(QStringLiteral("kind"), QStringLiteral("calendarEvent"));
        return map;
    }
    case SmartActionResult::Kind::linearIssue:
        return {{QStringLiteral("kind"), QStringLiteral("linearIssue")},
                {QStringLiteral("title"), result.linearIssue()->title},
                {QStringLiteral("description"), result.linearIssue()->description}};
    }
    return {};
}

// MARK: - Queries

QString ScreenshotProcessingViewModel::recognizedText() const
{
    // Empty unless recognition succeeded with a result; copy, composing, execution and questions
    // all read the text through here.
    if (m_textRecognitionState.kind() == TextRecognitionState::Kind::recognized && m_textRecognitionState.result())
        return m_textRecognitionState.result()->assembledText(0.7);
    return QString();
}

bool ScreenshotProcessingViewModel::isExecuting(SmartAction action) const
{
    // Comparing the optional to a value is false when nothing executes.
    return m_executingSmartAction == action;
}

bool ScreenshotProcessingViewModel::isExecuting(const QString &actionId) const
{
    // An id that maps to no smart action gives false, as in the other id-based queries below.
    const std::optional<SmartAction> action = smartActionFromId(actionId);
    return action && isExecuting(*action);
}

bool ScreenshotProcessingViewModel::isRecentlyCompleted(SmartAction action) const
{
    // Both conditions are needed: the badge must be visible and belong to this action as the last
    // one executed.
    return m_isSmartActionBadgeVisible && m_lastExecutedSmartAction == action;
}

bool ScreenshotProcessingViewModel::isRecentlyCompleted(const QString &actionId) const
{
    const std::optional<SmartAction> action = smartActionFromId(actionId);
    return action && isRecentlyCompleted(*action);
}

bool ScreenshotProcessingViewModel::hasResult(SmartAction action) const
{
    return m_smartActionResults.contains(action);
}

bool ScreenshotProcessingViewModel::hasResult(const QString &actionId) const
{
    const std::optional<SmartAction> action = smartActionFromId(actionId);
    return action && hasResult(*action);
}

// Returns nullopt both when nothing ran and when the last action stored no result, such as a
// copied action other than extractCode or extractTable.
std::optional<SmartActionResult> ScreenshotProcessingViewModel::currentResult() const
{
    if (!m_lastExecutedSmartAction)
        return std::nullopt;
    const auto entry = m_smartActionResults.find(*m_lastExecutedSmartAction);
    if (entry == m_smartActionResults.end())
        return std::nullopt;
    return entry->second;
}

QVariantMap ScreenshotProcessingViewModel::currentResultMap() const
{
    const std::optional<SmartActionResult> result = currentResult();
    return result ? resultMap(*result) : QVariantMap();
}

ScreenshotProcessingViewModel::ResultKind ScreenshotProcessingViewModel::currentResultKind() const
{
    const std::optional<SmartActionResult> result = currentResult();
    if (!result)
        return ResultKind::None;
    switch (result->kind()) {
    case SmartActionResult::Kind::text:
        return ResultKind::Text;
    case SmartActionResult::Kind::image:
        return ResultKind::Image;
    case SmartActionResult::Kind::contact:
        return ResultKind::Contact;
    case SmartActionResult::Kind::calendarEvent:
        return ResultKind::CalendarEvent;
    case SmartActionResult::Kind::linearIssue:
        return ResultKind::LinearIssue;
    }
    return ResultKind::None;
}

std::optional<QImage> ScreenshotProcessingViewModel::currentResultImage() const
{
    const std::optional<SmartActionResult> result = currentResult();
    if (result && result->image())
        return *result->image();
    return std::nullopt;
}

QString ScreenshotProcessingViewModel::currentResultDisplayText() const
{
    const std::optional<SmartActionResult> result = currentResult();
    if (!result || !result->text())
        return QString();
    // The dereference holds because currentResult returns a value only when a last executed action
    // exists.
    return resultDisplayText(*m_lastExecutedSmartAction, *result->text());
}

bool ScreenshotProcessingViewModel::isDisplayedActionExecuting() const
{
    // True when the shown action is the one running, e.g. while regenerateResult re-runs it.
    return m_lastExecutedSmartAction && m_lastExecutedSmartAction == m_executingSmartAction;
}

LinearIssueResultViewModel *ScreenshotProcessingViewModel::currentLinearIssueComposer() const
{
    if (!m_lastExecutedSmartAction)
        return nullptr;
    const auto composer = m_linearIssueComposers.find(*m_lastExecutedSmartAction);
    // Null when no action was shown or when its result has no composer.
    return composer == m_linearIssueComposers.end() ? nullptr : composer->second.data();
}

bool ScreenshotProcessingViewModel::isQuickActionEnabled(QuickAction quickAction) const
{
    // Only copyText depends on state: it is disabled while recognizing, after a failed
    // recognition, and when nothing readable was found.
    if (quickAction == QuickAction::copyText)
        return !recognizedText().isEmpty();
    return true;
}

bool ScreenshotProcessingViewModel::isQuickActionEnabled(const QString &quickActionId) const
{
    const std::optional<QuickAction> quickAction = quickActionFromId(quickActionId);
    return quickAction && isQuickActionEnabled(*quickAction);
}

bool ScreenshotProcessingViewModel::isQuickActionLoading(QuickAction quickAction) const
{
    // Only copyText ever shows loading, and only while recognition runs.
    return quickAction == QuickAction::copyText
        && m_textRecognitionState.kind() == TextRecognitionState::Kind::recognizing;
}

bool ScreenshotProcessingViewModel::isQuickActionLoading(const QString &quickActionId) const
{
    const std::optional<QuickAction> quickAction = quickActionFromId(quickActionId);
    return quickAction && isQuickActionLoading(*quickAction);
}

// MARK: - Recognition and composing

// The steps below hold the view model only weakly while they wait: a panel closed while a request
// hangs lets go of the view model and its capture at once, and the request's end then finds nothing
// to update. The service a step waits on is held by the step, so it outlives its own request.

QCoro::Task<> ScreenshotProcessingViewModel::runRecognitionStep()
{
    const std::weak_ptr<ScreenshotProcessingViewModel> weakSelf = weak_from_this();
    // No shared_ptr owns the object (it was not made by create or createIdle), so there is nothing
    // to update.
    if (weakSelf.expired())
        co_return;
    const std::shared_ptr<TextRecognizer> recognizer = m_textRecognizer;
    std::optional<TextRecognitionResult> result;
    QElapsedTimer clock;
    clock.start();
    try {
        // Awaited tasks are statements of their own: GCC 12 mishandles non-trivial temporaries
        // inside co_await.
        QCoro::Task<TextRecognitionResult> recognizing =
            recognizer->recognizeText(m_screenshotProcessingContext.screenshotImage);
        result = co_await recognizing;
        // For developers (kavelo.ocr.debug=true): how much was found and how long it took, never
        // the text.
        qCDebug(lcOcr) << "recognized" << result->recognizedTextLines.size() << "lines in" << clock.elapsed()
                       << "ms";
    } catch (...) {
        // A failure leaves result empty, which becomes the failed state below rather than an error
        // banner.
        logLine(lcOcr, QStringLiteral("Text recognition failed: ") + describeCurrentException());
    }
    // Checked after the wait: a view model released meanwhile is not touched.
    const std::shared_ptr<ScreenshotProcessingViewModel> self = weakSelf.lock();
    if (!self)
        co_return;
    if (result) {
        setTextRecognitionState(TextRecognitionState::recognized(std::move(*result)));
        // Auto-copying text needs a non-empty result, so a capture without text leaves the
        // clipboard as it was.
        if (m_captureAutoCopyOption == CaptureAutoCopyOption::text && !recognizedText().isEmpty())
            copyRecognizedText();
    } else {
        setTextRecognitionState(TextRecognitionState::failed());
    }
    // Recognition is never repeated; composing goes on with whatever text there is.
    runComposingStep();
}

QCoro::Task<> ScreenshotProcessingViewModel::runComposingStep()
{
    const std::weak_ptr<ScreenshotProcessingViewModel> weakSelf = weak_from_this();
    if (weakSelf.expired())
        co_return;
    const std::shared_ptr<SmartActionSelector> selector = m_smartActionSelector;
    // On the first run this is already true from startProcessing; a retry needs it set again.
    setComposingSmartActions(true);
    // Clears the previous error so that a retry that fails again shows the new failure.
    setProcessingError(std::nullopt);
    std::optional<QList<SmartActionSuggestion>> suggestions;
    std::exception_ptr failure;
    QString description;
    try {
        QCoro::Task<QList<SmartActionSuggestion>> selecting = selector->selectActions(
            m_screenshotProcessingContext.screenshotImage, recognizedText(), m_avaiableSmartActions);
        suggestions = co_await selecting;
    } catch (...) {
        failure = std::current_exception();
        description = describeCurrentException();
    }
    const std::shared_ptr<ScreenshotProcessingViewModel> self = weakSelf.lock();
    if (!self)
        co_return;
    // Success replaces the suggestions and ends composing before returning, so the error branch
    // below is never reached.
    if (suggestions) {
        setSmartActionSuggestions(*suggestions);
        setComposingSmartActions(false);
        co_return;
    }
    // The previous suggestions stay: a failed retry does not take away what worked before.
    setComposingSmartActions(false);
    setProcessingError(isQuotaExhausted(failure) ? ProcessingError::quotaExceeded()
                                                 : ProcessingError::suggestionsComposingFailed(description));
    logLine(lcAi, QStringLiteral("Error selecting smart actions: ") + description);
}

// MARK: - Smart actions

void ScreenshotProcessingViewModel::performSmartAction(SmartAction action)
{
    // Any tap cancels auto-hiding, including one ignored just below.
    cancelAutoHiding();
    // One smart action at a time: a tap while another executes is dropped, not queued.
    if (m_executingSmartAction)
        return;
    if (hasResult(action)) {
        // A cached result is shown, never produced again: for the copying actions this is the
        // preview of what was copied.
        setLastExecutedSmartAction(action);
        setShouldDisplaySmartActionResult(true);
        return;
    }
    runExecutionStep(action);
}

void ScreenshotProcessingViewModel::performSmartAction(const QString &actionId)
{
    if (const std::optional<SmartAction> action = smartActionFromId(actionId))
        performSmartAction(*action);
}

void ScreenshotProcessingViewModel::showResult(SmartAction action)
{
    // Unlike performSmartAction, this checks for no stored result and starts nothing; with none
    // stored, the current result reads as empty.
    setLastExecutedSmartAction(action);
    setShouldDisplaySmartActionResult(true);
}

void ScreenshotProcessingViewModel::showResult(const QString &actionId)
{
    if (const std::optional<SmartAction> action = smartActionFromId(actionId))
        showResult(*action);
}

void ScreenshotProcessingViewModel::hideResult()
{
    setShouldDisplaySmartActionResult(false);
}

void ScreenshotProcessingViewModel::regenerateResult()
{
    // Re-runs the shown action even though its result is cached; the new result replaces it
    // through storeSmartActionResult.
    if (m_executingSmartAction || !m_lastExecutedSmartAction)
        return;
    runExecutionStep(*m_lastExecutedSmartAction);
}

QCoro::Task<> ScreenshotProcessingViewModel::runExecutionStep(SmartAction action)
{
    const std::weak_ptr<ScreenshotProcessingViewModel> weakSelf = weak_from_this();
    if (weakSelf.expired())
        co_return;
    const std::shared_ptr<SmartActionExecutor> executor = m_smartActionExecutor;
    const std::shared_ptr<ClipboardCopier> clipboard = m_clipboardCopier;
    // Marked as executing before the wait, so performSmartAction and regenerateResult refuse a
    // second start until this one ends.
    setExecutingSmartAction(action);
    // Hides a previous copy confirmation so it does not linger while the new action runs.
    setSmartActionBadgeVisible(false);
    setProcessingError(std::nullopt);

    // Text lines are passed only after a successful recognition; otherwise the executor receives
    // an empty list.
    const QList<RecognizedTextLine> lines =
        m_textRecognitionState.kind() == TextRecognitionState::Kind::recognized && m_textRecognitionState.result()
        ? m_textRecognitionState.result()->recognizedTextLines
        : QList<RecognizedTextLine>();
    std::optional<SmartActionExecutionResult> result;
    std::exception_ptr failure;
    QString description;
    try {
        QCoro::Task<SmartActionExecutionResult> executing = executor->execute(
            action, m_screenshotProcessingContext.screenshotImage, recognizedText(), lines);
        result = co_await executing;
    } catch (...) {
        failure = std::current_exception();
        description = describeCurrentException();
    }
    // An answer meant for the clipboard is copied even when the panel was closed meanwhile: the
    // user asked for it.
    if (result && result->copied() && result->copied()->content)
        clipboard->copyTextToClipboard(*result->copied()->content);
    const std::shared_ptr<ScreenshotProcessingViewModel> self = weakSelf.lock();
    if (!self)
        co_return;

    // The quota case gets its own error; any other failure gets a message built from the action's
    // title and the description.
    if (failure) {
        // The last shown result, the cache and the result view stay as they were.
        setExecutingSmartAction(std::nullopt);
        setProcessingError(isQuotaExhausted(failure)
                               ? ProcessingError::quotaExceeded()
                               : ProcessingError::smartActionFailed(tr("%1 failed. %2").arg(title(action), description)));
        logLine(lcAi, QStringLiteral("Error performing smart action: ") + description);
        co_return;
    }

    // Posting the notification or applying the result may throw; it is logged here so nothing
    // escapes the coroutine.
    try {
        setExecutingSmartAction(std::nullopt);
        // Set before the result is stored, so storeSmartActionResult sees the action as the shown
        // one and announces the current result.
        setLastExecutedSmartAction(action);
        AppNotifications::instance().postSmartActionExecuted();
        applyExecutionResult(action, *result);
    } catch (...) {
        logLine(lcAi, QStringLiteral("Error performing smart action: ") + describeCurrentException());
    }
}

void ScreenshotProcessingViewModel::applyExecutionResult(SmartAction action, const SmartActionExecutionResult &result)
{
    switch (result.kind()) {
    case SmartActionExecutionResult::Kind::markdownResponse:
        // Every kind except a clipboard copy opens the result view, and does so before the result
        // is stored.
        setShouldDisplaySmartActionResult(true);
        storeSmartActionResult(action, SmartActionResult::fromText(result.markdown()->markdown));
        return;
    case SmartActionExecutionResult::Kind::image:
        setShouldDisplaySmartActionResult(true);
        storeSmartActionResult(action, SmartActionResult::fromImage(*result.image()));
        return;
    case SmartActionExecutionResult::Kind::contact:
        setShouldDisplaySmartActionResult(true);
        storeSmartActionResult(action, SmartActionResult::fromContact(*result.contact()));
        return;
    case SmartActionExecutionResult::Kind::calendarEvent:
        setShouldDisplaySmartActionResult(true);
        storeSmartActionResult(action, SmartActionResult::fromCalendarEvent(*result.calendarEvent()));
        return;
    case SmartActionExecutionResult::Kind::linearIssue:
        setShouldDisplaySmartActionResult(true);
        storeSmartActionResult(action, SmartActionResult::fromLinearIssue(*result.linearIssue()));
        return;
    case SmartActionExecutionResult::Kind::copiedToClipboard: {
        // Copied results are confirmed by the badge instead of opening the result view; code and
        // tables are kept so that the next tap previews what was copied.
        setSmartActionBadgeVisible(true);
        runBadge(action);
        const std::optional<QString> &content = result.copied()->content;
        // Only extractCode and extractTable keep what was copied; any other copied action stores
        // nothing, so its next tap executes it again.
        if (content && (action == SmartAction::extractCode || action == SmartAction::extractTable))
            storeSmartActionResult(action, SmartActionResult::fromText(*content));
        return;
    }
    }
}

void ScreenshotProcessingViewModel::runBadge(SmartAction action)
{
    // A timer of the view model's own, not a coroutine waiting on a free-standing one: it goes with
    // the view model, so a panel closed meanwhile lets go of the view model and its capture at once,
    // and nothing is left waiting when the application quits. Every copy restarts the time.
    if (!m_badgeTimer) {
        // Created on the first copy and kept for the view model's lifetime; later copies reuse it.
        m_badgeTimer = std::make_unique<QTimer>();
        m_badgeTimer->setSingleShot(true);
        m_badgeTimer->setTimerType(Qt::PreciseTimer);
        // With this as context, the connection ends when the view model is destroyed.
        connect(m_badgeTimer.get(), &QTimer::timeout, this, [this] {
            // A later action owns the badge now; hiding it would cut that one short.
            if (m_lastExecutedSmartAction == m_badgeAction)
                setSmartActionBadgeVisible(false);
        });
    }
    m_badgeAction = action;
    // QTimer::start restarts a running timer, so a second copy extends the badge; a duration of
    // 1.5 gives 1500 ms.
    m_badgeTimer->start(milliseconds(m_completedBadgeDisplayDuration));
}

// MARK: - Results

void ScreenshotProcessingViewModel::copyCurrentResult()
{
    const std::optional<SmartActionResult> result = currentResult();
    if (!result)
        return;
    // Only a result that exposes text or an image is copied; otherwise nothing happens.
    if (const QString *text = result->text())
        m_clipboardCopier->copyTextToClipboard(*text);
    else if (const QImage *image = result->image())
        m_clipboardCopier->copyImageToClipboard(*image);
}

void ScreenshotProcessingViewModel::saveCurrentResult()
{
    const std::optional<SmartActionResult> result = currentResult();
    if (!result)
        return;
    try {
        // Text goes to a file named after the action; an image goes through the screenshot saver.
        if (const QString *text = result->text())
            m_textSaver->saveText(*text, resultFileName(*m_lastExecutedSmartAction));
        else if (const QImage *image = result->image())
            m_screenshotSaver->saveScreenshot(*image);
    } catch (...) {
        // A failed save is only logged; the view's state does not change.
        logLine(lcProcessing, QStringLiteral("Failed to save smart action result: ") + describeCurrentException());
    }
}

void ScreenshotProcessingViewModel::previewCurrentResultImage()
{
    const std::optional<QImage> image = currentResultImage();
    if (!image)
        return;
    if (const std::shared_ptr<SurfacePresenter> presenter = m_surfacePresenter.lock())
        presenter->presentImagePreview(*image);
}

QCoro::Task<bool> ScreenshotProcessingViewModel::runSave(QString failurePrefix, QCoro::Task<> save)
{
    // Touches nothing of the view model: the save already runs and its outcome is the caller's.
    try {
        // Awaits the task the caller already started; any exception from the service's work
        // arrives here.
        co_await std::move(save);
        co_return true;
    } catch (...) {
        logLine(lcProcessing, failurePrefix + describeCurrentException());
    }
    co_return false;
}

QCoro::Task<bool> ScreenshotProcessingViewModel::saveEventToCalendar(ExtractedCalendarEvent event)
{
    // The service call runs now, inside the caller's call; runSave only waits for its end and logs
    // a failure.
    return runSave(QStringLiteral("Failed to save calendar event: "), m_calendarEventSaver->addEvent(std::move(event)));
}

QCoro::Task<bool> ScreenshotProcessingViewModel::saveEventAsReminder(ExtractedCalendarEvent event)
{
    return runSave(QStringLiteral("Failed to save reminder: "), m_calendarEventSaver->addReminder(std::move(event)));
}

QCoro::Task<bool> ScreenshotProcessingViewModel::saveContactToContacts(ExtractedContact contact)
{
    return runSave(QStringLiteral("Failed to save contact: "), m_contactSaver->addContact(std::move(contact)));
}

QCoro::QmlTask ScreenshotProcessingViewModel::saveEventToCalendar(const QVariantMap &event)
{
    // QML receives true on success and false on any decoding or saving failure, each logged with
    // the same prefix the typed overload uses.
    return saveFromMap<ExtractedCalendarEvent>(
        QStringLiteral("Failed to save calendar event: "), event, &eventFromMap,
        [this](ExtractedCalendarEvent record) { return saveEventToCalendar(std::move(record)); });
}

QCoro::QmlTask ScreenshotProcessingViewModel::saveEventAsReminder(const QVariantMap &event)
{
    return saveFromMap<ExtractedCalendarEvent>(
        QStringLiteral("Failed to save reminder: "), event, &eventFromMap,
        [this](ExtractedCalendarEvent record) { return saveEventAsReminder(std::move(record)); });
}

QCoro::QmlTask ScreenshotProcessingViewModel::saveContactToContacts(const QVariantMap &contact)
{
    return saveFromMap<ExtractedContact>(
        QStringLiteral("Failed to save contact: "), contact, &contactFromMap,
        [this](ExtractedContact record) { return saveContactToContacts(std::move(record)); });
}

// MARK: - Quick actions and the free question

void ScreenshotProcessingViewModel::performQuickAction(QuickAction quickAction)
{
    // Like every user command, this ends automatic hiding for good.
    cancelAutoHiding();
    // The keyboard shortcut reaches here even while the button is disabled: copying "no text"
    // would only wipe what the user has on the clipboard.
    if (!isQuickActionEnabled(quickAction))
        return;
    switch (quickAction) {
    case QuickAction::copyText:
        copyRecognizedText();
        return;
    case QuickAction::copyImage:
        // Copies the captured image itself, not a result.
        m_clipboardCopier->copyImageToClipboard(m_screenshotProcessingContext.screenshotImage);
        return;
    case QuickAction::save:
        // A failed save is only logged; the quick action returns as usual.
        try {
            m_screenshotSaver->saveScreenshot(m_screenshotProcessingContext.screenshotImage);
        } catch (...) {
            logLine(lcProcessing, QStringLiteral("Failed to save screenshot: ") + describeCurrentException());
        }
        return;
    case QuickAction::askAI:
        // A first tap opens the question field; a second one closes it and clears the prompt, the
        // answer and both answer flags.
        if (!m_shouldShowPromptInput) {
            setShouldShowPromptInput(true);
            return;
        }
        // A question in flight is not cancelled: it still lands in the (hidden) answer fields.
        setShouldShowPromptInput(false);
        setAskAIResponseProcessing(false);
        setAskAIResponseReady(false);
        setAskAIPrompt(QString());
        setAskAIResponse(QString());
        return;
    }
}

void ScreenshotProcessingViewModel::performQuickAction(const QString &quickActionId)
{
    if (const std::optional<QuickAction> quickAction = quickActionFromId(quickActionId))
        performQuickAction(*quickAction);
}

void ScreenshotProcessingViewModel::copyRecognizedText()
{
    m_clipboardCopier->copyTextToClipboard(recognizedText());
}

void ScreenshotProcessingViewModel::submitAskAIPrompt()
{
    // Only the empty prompt is refused; spaces are a question the user chose to send.
    if (m_askAIPrompt.isEmpty())
        return;
    // Runs without being awaited, under its own weak reference to the view model.
    runQuestion(m_askAIPrompt);
}

QCoro::Task<> ScreenshotProcessingViewModel::runQuestion(QString prompt)
{
    const std::weak_ptr<ScreenshotProcessingViewModel> weakSelf = weak_from_this();
    if (weakSelf.expired())
        co_return;
    const std::shared_ptr<ScreenshotAssistant> assistant = m_screenshotAssistant;
    // Marks the answer as pending and no longer ready before the wait, and clears any previous
    // error.
    setAskAIResponseProcessing(true);
    setAskAIResponseReady(false);
    setProcessingError(std::nullopt);
    std::optional<QString> answer;
    std::exception_ptr failure;
    QString description;
    try {
        QCoro::Task<QString> answering = assistant->answerQuestion(
            std::move(prompt), m_screenshotProcessingContext.screenshotImage, recognizedText());
        // The prompt was moved into the call, so a failed question keeps no copy of it; retry
        // resends whatever the prompt field holds then.
        answer = co_await answering;
    } catch (...) {
        failure = std::current_exception();
        description = describeCurrentException();
    }
    const std::shared_ptr<ScreenshotProcessingViewModel> self = weakSelf.lock();
    if (!self)
        co_return;
    // Success sets the text before the flags, so QML sees the new answer when ready turns true.
    if (answer) {
        setAskAIResponse(*answer);
        setAskAIResponseProcessing(false);
        setAskAIResponseReady(true);
        co_return;
    }
    // The previous answer text stays, but it is no longer the answer to what is asked.
    setAskAIResponseProcessing(false);
    setProcessingError(isQuotaExhausted(failure) ? ProcessingError::quotaExceeded()
                                                 : ProcessingError::askAIFailed(description));
    logLine(lcAi, QStringLiteral("Error processing user question: ") + description);
}

void ScreenshotProcessingViewModel::saveAskAIResponse()
{
    try {
        // Every answer is saved under the same fixed file name.
        m_textSaver->saveText(m_askAIResponse, QStringLiteral("Answer.md"));
    } catch (...) {
        logLine(lcProcessing, QStringLiteral("Failed to save Ask AI response: ") + describeCurrentException());
    }
}

void ScreenshotProcessingViewModel::retry()
{
    cancelAutoHiding();
    // Without an error there is nothing to retry.
    if (!m_processingError)
        return;
    switch (m_processingError->errorCase()) {
    case ProcessingError::Case::suggestionsComposingFailed:
        runComposingStep();
        return;
    case ProcessingError::Case::askAIFailed:
        // Resends the prompt as it stands now, which may differ from the question that failed.
        submitAskAIPrompt();
        return;
    case ProcessingError::Case::smartActionFailed:
    // These errors stay shown and nothing is retried from here.
    case ProcessingError::Case::quotaExceeded:
        return;
    }
}

// MARK: - Automatic hiding

void ScreenshotProcessingViewModel::scheduleAutoHiding()
{
    // Replaces any earlier timer, so at most one auto-hide is ever pending.
    cancelAutoHiding();
    // QTimer measures on the monotonic clock, so a changed wall clock neither hastens nor delays it.
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // A delay of 2.5 gives 2500 ms; a negative delay becomes 0.
    timer->setInterval(milliseconds(m_processingViewAutoHidingDelay));
    // With this as context, the timeout is dropped when the view model is destroyed.
    connect(timer.get(), &QTimer::timeout, this, [this] { runAutoHiding(); });
    timer->start();
    // Owning the timer through this member is what makes cancelling work: resetting it destroys
    // the timer, and a destroyed QTimer no longer fires.
    m_processingViewAutoHidingTask = std::move(timer);
}

void ScreenshotProcessingViewModel::cancelAutoHiding()
{
    // Forgotten for good: a panel the user has touched or pointed at stays until closed.
    m_processingViewAutoHidingTask.reset();
}

QCoro::Task<> ScreenshotProcessingViewModel::runAutoHiding()
{
    // Kept alive until the step is done; once the panel has let go of it, nothing is shown any more.
    const std::shared_ptr<ScreenshotProcessingViewModel> self = weak_from_this().lock();
    if (!self)
        co_return;
    try {
        const std::shared_ptr<SurfacePresenter> presenter = m_surfacePresenter.lock();
        // Without a presenter there is no panel to fade.
        if (!presenter)
            co_return;
        QObject *panel = presenter->processingPanel();
        // Only this capture's own panel: a view model kept alive by a slow request must not close
        // the panel of the capture that replaced it.
        if (!panel || presenter->processingContent() != this)
            co_return;
        // Awaited as a statement of its own, like the other awaited tasks in this file.
        QCoro::Task<> fading = presenter->fadeOutProcessingPanel(panel);
        co_await fading;
    } catch (...) {
        // A failure to fade is only logged; the panel stays as it is.
        logLine(lcProcessing, QStringLiteral("Failed to hide the processing panel: ") + describeCurrentException());
    }
}

} // namespace kavelo
