/*
 * Drives onboarding through its steps. The current step is restored from the settings store at
 * construction, and every goTo() writes it back. advance() picks the next step and skips the
 * screen-recording step when the permission is already granted. Shortcut state mirrors the global
 * hot-key facility through its signals, and the screenshot notification advances the capture
 * steps. The screen-recording request runs as an unawaited coroutine that checks a shared alive
 * flag before it touches this object. finishOnboarding() applies the login-item choice and asks
 * the weakly held presenter to dismiss the window.
 */
#include "ui/onboarding/OnboardingViewModel.h"

#include "core/AppNotifications.h"
#include "core/ConsoleLog.h"
#include "core/Error.h"
#include "ui/onboarding/OnboardingLog.h"
#include "ui/onboarding/OnboardingStepContent.h"

#include <QPointer>

namespace kavelo {

OnboardingViewModel::OnboardingViewModel(std::shared_ptr<SettingsStore> settingsStore,
                                         std::shared_ptr<PermissionsChecker> permissionsChecker,
                                         std::shared_ptr<ShortcutRecorder> shortcutRecorder,
                                         std::shared_ptr<GlobalHotKeyFacility> hotKeyFacility,
                                         std::shared_ptr<LoginItemManager> loginItemManager,
                                         std::weak_ptr<OnboardingPresenter> onboardingPresenter, QObject *parent)
    : QObject(parent)
    , m_settingsStore(std::move(settingsStore))
    , m_permissionsChecker(std::move(permissionsChecker))
    , m_shortcutRecorder(std::move(shortcutRecorder))
    , m_hotKeyFacility(std::move(hotKeyFacility))
    , m_loginItemManager(std::move(loginItemManager))
    , m_onboardingPresenter(std::move(onboardingPresenter))
{
    // The loads may emit change signals, but nothing is connected yet; here they only set the
    // initial values the view reads first.
    m_currentStep = restoredStep();
    loadShortcutKeys();
    loadShortcutProblem();
    // Connections end with this object, which is the unsubscription.
    connect(&AppNotifications::instance(), &AppNotifications::screenshotCaptured, this,
            &OnboardingViewModel::screenshotWasCaptured);
    connect(m_hotKeyFacility.get(), &GlobalHotKeyFacility::shortcutChanged, this, [this] { loadShortcutKeys(); });
    // Either grab outcome can change both the problem text and whether recording is possible, so
    // both reload the same pair.
    connect(m_hotKeyFacility.get(), &GlobalHotKeyFacility::grabSucceeded, this, [this] { loadShortcutProblem(); });
    connect(m_hotKeyFacility.get(), &GlobalHotKeyFacility::grabFailed, this, [this] { loadShortcutProblem(); });
}

// Clears the flag shared with any running screen-recording request, so that coroutine returns
// without touching this object once its request ends.
OnboardingViewModel::~OnboardingViewModel()
{
    *m_alive = false;
}

OnboardingStep OnboardingViewModel::restoredStep() const
{
    const std::optional<OnboardingStep> stored = m_settingsStore->onboardingStep();
    // No stored step means a first run.
    if (!stored)
        return OnboardingStep::welcome;
    // The permission reaches a process only at its start: a relaunch after granting it resumes
    // with the first capture.
    if (*stored == OnboardingStep::screenRecording)
        return isScreenRecordingGranted() ? OnboardingStep::tryCapture : OnboardingStep::screenRecording;
    // Any other stored step resumes as it is, including finish.
    return *stored;
}

bool OnboardingViewModel::isScreenRecordingGranted() const
{
    // Only granted counts; any other status sends the user to the screen-recording step.
    return m_permissionsChecker->status(SystemPermission::screenRecording) == PermissionStatus::granted;
}

QVariantMap OnboardingViewModel::currentStepHeader() const
{
    // Rebuilt on every read from the step's fixed content. When usesAppIcon is true, symbolName is
    // empty.
    const OnboardingStepContent content = OnboardingStepContent::forStep(m_currentStep);
    return {{QStringLiteral("title"), content.title},
            {QStringLiteral("subtitle"), content.subtitle},
            {QStringLiteral("symbolName"), content.icon.symbolName},
            {QStringLiteral("usesAppIcon"), content.icon.kind == OnboardingStepIcon::Kind::appIcon}};
}

QVariantList OnboardingViewModel::welcomeFeatures()
{
    QVariantList features;
    // Each feature becomes a {symbolName, text} map, in the list's order.
    for (const OnboardingStepContent::Feature &feature : OnboardingStepContent::welcomeFeatures())
        features.append(QVariantMap{{QStringLiteral("symbolName"), feature.symbolName}, {QStringLiteral("text"), feature.text}});
    return features;
}

QString OnboardingViewModel::screenRecordingGuideTitle()
{
    return OnboardingStepContent::screenRecordingGuideTitle();
}

QStringList OnboardingViewModel::screenRecordingGuideSteps()
{
    return OnboardingStepContent::screenRecordingGuideSteps();
}

void OnboardingViewModel::setLaunchAtLoginEnabled(bool enabled)
{
    // Only a choice until "Finish": quitting before then leaves the login item as it was.
    if (m_isLaunchAtLoginEnabled == enabled)
        return;
    m_isLaunchAtLoginEnabled = enabled;
    Q_EMIT isLaunchAtLoginEnabledChanged();
}

void OnboardingViewModel::advance()
{
    switch (m_currentStep) {
    case OnboardingStep::welcome:
        goTo(OnboardingStep::shortcut);
        return;
    case OnboardingStep::shortcut:
        // A recording still open when the user continues is ended first through finishRecording().
        if (m_shortcutRecorder->isRecording())
            m_shortcutRecorder->finishRecording();
        // When the permission is already granted, the screen-recording step is skipped: shortcut
        // goes straight to tryCapture.
        goTo(isScreenRecordingGranted() ? OnboardingStep::tryCapture : OnboardingStep::screenRecording);
        return;
    case OnboardingStep::screenRecording:
        goTo(OnboardingStep::tryCapture);
        return;
    case OnboardingStep::tryCapture:
        goTo(OnboardingStep::finish);
        return;
    // Finish has no next step; leaving onboarding is finishOnboarding()'s job.
    case OnboardingStep::finish:
        return;
    }
}

void OnboardingViewModel::goTo(OnboardingStep step)
{
    // The step is persisted even when it has not changed, but signals fire only on a change. For
    // example, goTo(finish) while already on finish rewrites both settings and emits nothing.
    const bool changed = m_currentStep != step;
    m_currentStep = step;
    m_settingsStore->setOnboardingStep(step);
    // Reaching the last step is completion: quitting there must not bring onboarding back.
    if (step == OnboardingStep::finish)
        m_settingsStore->setOnboardingCompleted(true);
    if (changed) {
        Q_EMIT currentStepChanged();
        Q_EMIT currentStepHeaderChanged();
    }
}

void OnboardingViewModel::goTo(const QString &step)
{
    // Raw values come from QML; a name that maps to no enumerator leaves the step as it is.
    if (const std::optional<OnboardingStep> known = onboardingStepFromRawValue(step))
        goTo(*known);
    else
        logLine(lcOnboarding, QStringLiteral("Unknown onboarding step: ") + step);
}

void OnboardingViewModel::requestScreenRecording()
{
    // One request at a time; the button can be pressed again once it has ended.
    if (m_isRequestingScreenRecording)
        return;
    // The flag is set before the coroutine starts, so a second click meanwhile returns above. The
    // coroutine clears the flag itself when the request ends, and the returned task is not
    // awaited.
    setIsRequestingScreenRecording(true);
    runScreenRecordingRequest();
}

QCoro::Task<> OnboardingViewModel::runScreenRecordingRequest()
{
    // Copies taken before the first suspension. They keep the flag and the checker alive, so the
    // flag can still be read after co_await even if the view model was destroyed meanwhile.
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<PermissionsChecker> checker = m_permissionsChecker;
    QString failure;
    // The exception ends here: this task is started from a click and nobody awaits it.
    try {
        QCoro::Task<> request = checker->requestAccess(SystemPermission::screenRecording);
        co_await request;
    } catch (const std::exception &error) {
        failure = describeException(error);
    }
    // Destroyed while waiting: no member may be used, so the coroutine ends here.
    if (!*alive)
        co_return;
    setIsRequestingScreenRecording(false);
    if (!failure.isEmpty()) {
        // A desktop that refused (or whose question was dismissed) answers with an error: the
        // guide says how to allow it, and its button asks again.
        logLine(lcOnboarding, QStringLiteral("Error requesting access for Screen Recording: ") + failure);
        setNeedsAppRestart(true);
        co_return;
    }
    if (isScreenRecordingGranted()) {
        // The user may have moved on while the desktop was asking.
        if (m_currentStep == OnboardingStep::screenRecording)
            advance();
    } else {
        // The request finished without an error yet was not granted, so the guide shows just as it
        // does for a failure.
        setNeedsAppRestart(true);
    }
}

void OnboardingViewModel::openScreenRecordingSettings()
{
    m_permissionsChecker->openSettings(SystemPermission::screenRecording);
}

void OnboardingViewModel::toggleShortcutRecording()
{
    // Where the desktop must bind the shortcut itself, the recorder is hidden, and a stray call
    // does nothing.
    if (!m_canRecordShortcut)
        return;
    if (m_isRecordingShortcut) {
        // This branch leaves isRecordingShortcut as it is. Only the completion callback given to
        // startRecording clears it.
        m_shortcutRecorder->finishRecording();
        return;
    }
    setIsRecordingShortcut(true);
    // The recorder may call back after this object is gone; the QPointer then reads null and the
    // callback does nothing.
    const QPointer<OnboardingViewModel> self(this);
    m_shortcutRecorder->startRecording([self] {
        if (!self)
            return;
        self->setIsRecordingShortcut(false);
        self->loadShortcutKeys();
    });
}

void OnboardingViewModel::finishOnboarding()
{
    // The launch-at-login choice takes effect only here. Completion is written again, as
    // goTo(finish) already did, so finishing counts whichever way the finish step was reached.
    m_loginItemManager->setEnabled(m_isLaunchAtLoginEnabled);
    m_settingsStore->setOnboardingCompleted(true);
    // The presenter may already be gone; a failed lock leaves the window as it is.
    if (const std::shared_ptr<OnboardingPresenter> presenter = m_onboardingPresenter.lock())
        presenter->dismissOnboarding();
}

void OnboardingViewModel::screenshotWasCaptured()
{
    // A capture that worked on the screen-recording step is the permission granted: where the
    // desktop asks during a capture, that is how the user grants it.
    if (m_currentStep == OnboardingStep::tryCapture || m_currentStep == OnboardingStep::screenRecording)
        advance();
}

void OnboardingViewModel::loadShortcutKeys()
{
    const QStringList keys = m_hotKeyFacility->shortcut(GlobalHotKeyFacility::captureScreenshotName()).keyCaps();
    // Equal key lists emit nothing, so a shortcutChanged that leaves the capture shortcut the same
    // does not notify the view.
    if (m_shortcutKeys == keys)
        return;
    m_shortcutKeys = keys;
    Q_EMIT shortcutKeysChanged();
}

void OnboardingViewModel::loadShortcutProblem()
{
    const QString problem = m_hotKeyFacility->lastProblem();
    // Recording is offered only when the desktop does not have to bind the shortcut itself.
    const bool canRecord = !m_hotKeyFacility->needsDesktopBinding();
    // One signal covers both values, because the two properties share the same NOTIFY.
    if (m_shortcutProblem == problem && m_canRecordShortcut == canRecord)
        return;
    m_shortcutProblem = problem;
    m_canRecordShortcut = canRecord;
    Q_EMIT shortcutProblemChanged();
}

// Each of these setters emits only on an actual change, so QML bindings re-evaluate only then.
void OnboardingViewModel::setIsRecordingShortcut(bool recording)
{
    if (m_isRecordingShortcut == recording)
        return;
    m_isRecordingShortcut = recording;
    Q_EMIT isRecordingShortcutChanged();
}

void OnboardingViewModel::setNeedsAppRestart(bool needed)
{
    if (m_needsAppRestart == needed)
        return;
    m_needsAppRestart = needed;
    Q_EMIT needsAppRestartChanged();
}

void OnboardingViewModel::setIsRequestingScreenRecording(bool requesting)
{
    if (m_isRequestingScreenRecording == requesting)
        return;
    m_isRequestingScreenRecording = requesting;
    Q_EMIT isRequestingScreenRecordingChanged();
}

} // namespace kavelo
