#pragma once

#include "capture/GlobalHotKeyFacility.h"
#include "capture/ShortcutRecorder.h"
#include "core/OnboardingPresenter.h"
#include "integrations/LoginItemManager.h"
#include "integrations/OnboardingStep.h"
#include "integrations/PermissionsChecker.h"
#include "integrations/SettingsStore.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace kavelo {

// The state and transitions of onboarding's five steps. The current step is persisted after every
// change, so that a relaunch (needed after granting screen recording) resumes there; reaching the
// last step completes onboarding. A capture made on the try-a-capture step moves on by itself, and
// so does one on the screen-recording step (where a portal asks during captures, a capture that
// worked is the permission granted).
// One per onboarding window, built by the composition root; main thread only. Commands report
// only through the properties; failures are logged.
class OnboardingViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the composition root")
    // The step's raw value: "welcome", "shortcut", "screenRecording", "tryCapture", "finish".
    Q_PROPERTY(QString currentStep READ currentStepRawValue NOTIFY currentStepChanged FINAL)
    // The current step's header: {title, subtitle, symbolName, usesAppIcon}.
    Q_PROPERTY(QVariantMap currentStepHeader READ currentStepHeader NOTIFY currentStepHeaderChanged FINAL)
    Q_PROPERTY(QStringList shortcutKeys READ shortcutKeys NOTIFY shortcutKeysChanged FINAL)
    Q_PROPERTY(bool isRecordingShortcut READ isRecordingShortcut NOTIFY isRecordingShortcutChanged FINAL)
    // Why the capture shortcut does not work here (the desktop refused it), or empty.
    Q_PROPERTY(QString shortcutProblem READ shortcutProblem NOTIFY shortcutProblemChanged FINAL)
    // False where the desktop gives applications no global shortcut: the recorder is not shown, and
    // shortcutProblem says how to bind `kavelo capture` in the desktop instead.
    Q_PROPERTY(bool canRecordShortcut READ canRecordShortcut NOTIFY shortcutProblemChanged FINAL)
    Q_PROPERTY(bool needsAppRestart READ needsAppRestart NOTIFY needsAppRestartChanged FINAL)
    Q_PROPERTY(bool isRequestingScreenRecording READ isRequestingScreenRecording
                   NOTIFY isRequestingScreenRecordingChanged FINAL)
    Q_PROPERTY(bool isLaunchAtLoginEnabled READ isLaunchAtLoginEnabled WRITE setLaunchAtLoginEnabled
                   NOTIFY isLaunchAtLoginEnabledChanged FINAL)
    // [{symbolName, text}], three rows of two.
    Q_PROPERTY(QVariantList welcomeFeatures READ welcomeFeatures CONSTANT FINAL)
    Q_PROPERTY(QString screenRecordingGuideTitle READ screenRecordingGuideTitle CONSTANT FINAL)
    Q_PROPERTY(QStringList screenRecordingGuideSteps READ screenRecordingGuideSteps CONSTANT FINAL)

public:
    // The presenter is held weakly: it owns the window that owns this view model.
    OnboardingViewModel(std::shared_ptr<SettingsStore> settingsStore,
                        std::shared_ptr<PermissionsChecker> permissionsChecker,
                        std::shared_ptr<ShortcutRecorder> shortcutRecorder,
                        std::shared_ptr<GlobalHotKeyFacility> hotKeyFacility,
                        std::shared_ptr<LoginItemManager> loginItemManager,
                        std::weak_ptr<OnboardingPresenter> onboardingPresenter, QObject *parent = nullptr);
    ~OnboardingViewModel() override;

    OnboardingStep currentStep() const { return m_currentStep; }
    QString currentStepRawValue() const { return rawValue(m_currentStep); }
    QVariantMap currentStepHeader() const;
    QStringList shortcutKeys() const { return m_shortcutKeys; }
    bool isRecordingShortcut() const { return m_isRecordingShortcut; }
    QString shortcutProblem() const { return m_shortcutProblem; }
    bool canRecordShortcut() const { return m_canRecordShortcut; }
    bool needsAppRestart() const { return m_needsAppRestart; }
    bool isRequestingScreenRecording() const { return m_isRequestingScreenRecording; }
    bool isLaunchAtLoginEnabled() const { return m_isLaunchAtLoginEnabled; }
    void setLaunchAtLoginEnabled(bool enabled);
    static QVariantList welcomeFeatures();
    static QString screenRecordingGuideTitle();
    static QStringList screenRecordingGuideSteps();

    // To the step after the current one ("Get started", "Continue", "Skip this step").
    Q_INVOKABLE void advance();
    // Makes `step` current and persists it; the finish step also completes onboarding.
    void goTo(OnboardingStep step);
    // The same by raw value; an unknown name is logged and changes nothing.
    Q_INVOKABLE void goTo(const QString &step);
    // Asks for screen recording; granted moves on, otherwise the guide shows (needsAppRestart).
    Q_INVOKABLE void requestScreenRecording();
    // The guide's "Open Settings".
    Q_INVOKABLE void openScreenRecordingSettings();
    Q_INVOKABLE void toggleShortcutRecording();
    // Applies the launch-at-login choice, completes onboarding and closes the window.
    Q_INVOKABLE void finishOnboarding();
    // The "screenshotCaptured" notification: completes the try-a-capture step.
    void screenshotWasCaptured();

Q_SIGNALS:
    void currentStepChanged();
    void currentStepHeaderChanged();
    void shortcutKeysChanged();
    void isRecordingShortcutChanged();
    void shortcutProblemChanged();
    void needsAppRestartChanged();
    void isRequestingScreenRecordingChanged();
    void isLaunchAtLoginEnabledChanged();

private:
    OnboardingStep restoredStep() const;
    bool isScreenRecordingGranted() const;
    QCoro::Task<> runScreenRecordingRequest();
    void loadShortcutKeys();
    void loadShortcutProblem();
    void setIsRecordingShortcut(bool recording);
    void setNeedsAppRestart(bool needed);
    void setIsRequestingScreenRecording(bool requesting);

    const std::shared_ptr<SettingsStore> m_settingsStore;
    const std::shared_ptr<PermissionsChecker> m_permissionsChecker;
    const std::shared_ptr<ShortcutRecorder> m_shortcutRecorder;
    const std::shared_ptr<GlobalHotKeyFacility> m_hotKeyFacility;
    const std::shared_ptr<LoginItemManager> m_loginItemManager;
    const std::weak_ptr<OnboardingPresenter> m_onboardingPresenter;
    OnboardingStep m_currentStep = OnboardingStep::welcome;
    QStringList m_shortcutKeys;
    QString m_shortcutProblem;
    bool m_canRecordShortcut = true;
    bool m_isRecordingShortcut = false;
    bool m_needsAppRestart = false;
    bool m_isRequestingScreenRecording = false;
    // The step's choice starts on: most users want the assistant at hand after login.
    bool m_isLaunchAtLoginEnabled = true;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kavelo
