// Onboarding's steps over the real preferences file, the real autostart entry (under a temporary
// XDG_CONFIG_HOME), the real shortcut recorder and hot key facility, and the process-wide capture
// notification. Only the permission outcome is scripted: the screenshot portal cannot run here.
#include "capture/GlobalHotKeyFacility.h"
#include "capture/ShortcutRecordingService.h"
#include "core/AppNotifications.h"
#include "core/Error.h"
#include "integrations/LoginItemManagementService.h"
#include "integrations/SettingsStorageService.h"
#include "integrations/UserDefaults.h"
#include "platform/capture/NullHotKeyGrabber.h"
#include "support/ScriptedPermissionsChecker.h"
#include "support/StdoutCapture.h"
#include "ui/onboarding/OnboardingViewModel.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace kavelo;
using namespace kavelo::test;

namespace {

class RecordingOnboardingPresenter final : public OnboardingPresenter
{
public:
    int dismissals = 0;
    void presentOnboarding() override {}
    void dismissOnboarding() override { ++dismissals; }
};

} // namespace

class OnboardingTest : public QObject
{
    Q_OBJECT

private:
    // init recreates this for every test function. It holds the preferences file, the shortcuts
    // file and the directories that XDG_CONFIG_HOME and XDG_CONFIG_DIRS point into, so no test
    // sees another test's state.
    std::optional<QTemporaryDir> m_dir;
    // Every view model from makeViewModel shares this checker. Tests can change statuses,
    // grantOnRequest or requestFailure after the view model exists, and the view model sees the
    // change on its next query.
    std::shared_ptr<ScriptedPermissionsChecker> m_permissions;
    // The same facility is handed to the shortcut recorder and to the view model, and tests query
    // it directly for whether the capture shortcut is enabled.
    std::shared_ptr<GlobalHotKeyFacility> m_facility;
    std::shared_ptr<RecordingOnboardingPresenter> m_presenter;

    // The preferences file sits directly in the temporary directory, outside XDG_CONFIG_HOME. The
    // autostart entry is expected under config/autostart, the directory XDG_CONFIG_HOME points at.
    QString preferencesPath() const { return m_dir->filePath(QStringLiteral("kavelo.conf")); }
    QString autostartPath() const { return m_dir->filePath(QStringLiteral("config/autostart/kavelo.desktop")); }
    // Every call opens a new store on the file, so checks made after an action read what reached
    // disk rather than what the view model holds.
    std::shared_ptr<SettingsStorageService> makeStore() const
    {
        return std::make_shared<SettingsStorageService>(openUserDefaults(preferencesPath()));
    }

    // Each call builds a new store and recorder but shares the fixture's checker, facility and
    // presenter. The executable path is the same one finishAppliesTheLoginChoice uses when it
    // presets and checks the login item.
    std::unique_ptr<OnboardingViewModel> makeViewModel()
    {
        return std::make_unique<OnboardingViewModel>(
            makeStore(), m_permissions, std::make_shared<ShortcutRecordingService>(m_facility), m_facility,
            std::make_shared<LoginItemManagementService>(QStringLiteral("/usr/bin/kavelo")), m_presenter);
    }

    // Reads the raw text under the key rather than a parsed step, so tests compare the exact
    // string written.
    QString storedStep() const { return openUserDefaults(preferencesPath())->value(QStringLiteral("onboarding-step")).toString(); }
    bool storedCompleted() const { return makeStore()->isOnboardingCompleted(); }

private Q_SLOTS:
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        // Both XDG variables point into the temporary directory, so the autostart entry the login
        // item service writes stays inside it.
        qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", m_dir->filePath(QStringLiteral("etc-xdg")).toLocal8Bit());
        m_permissions = std::make_shared<ScriptedPermissionsChecker>();
        // Only screen recording is ever missing, until the test grants it.
        m_permissions->statuses[SystemPermission::screenRecording] = PermissionStatus::notDetermined;
        // Any permission without an entry reads as granted, so the store permissions never hold
        // onboarding back.
        m_permissions->unlisted = PermissionStatus::granted;
        // Registering the capture handler with this grabber leads to a shortcut problem, which
        // aRefusedShortcutIsExplained relies on. The facility keeps its shortcuts in a file inside
        // the temporary directory.
        m_facility = std::make_shared<GlobalHotKeyFacility>(std::make_shared<NullHotKeyGrabber>(QStringLiteral("no grab here")),
                                                            m_dir->filePath(QStringLiteral("shortcuts.conf")));
        m_presenter = std::make_shared<RecordingOnboardingPresenter>();
    }

    void firstLaunchStartsAtWelcome()
    {
        auto onboarding = makeViewModel();
        QCOMPARE(onboarding->currentStep(), OnboardingStep::welcome);
        QCOMPARE(onboarding->property("currentStep").toString(), QStringLiteral("welcome"));
        QCOMPARE(onboarding->currentStepHeader().value(QStringLiteral("title")).toString(), QStringLiteral("Welcome to Kavelo"));
        QVERIFY(onboarding->currentStepHeader().value(QStringLiteral("usesAppIcon")).toBool());
        // The default shortcut is Super+Shift+S, given as separate key names for display.
        QCOMPARE(onboarding->shortcutKeys(), (QStringList{QStringLiteral("Super"), QStringLiteral("Shift"), QStringLiteral("S")}));
        // Launch at login starts switched on, and the restart guide is not due at launch.
        QVERIFY(onboarding->isLaunchAtLoginEnabled());
        QVERIFY(!onboarding->needsAppRestart());
        QCOMPARE(onboarding->welcomeFeatures().size(), 6);

        QSignalSpy changed(onboarding.get(), &OnboardingViewModel::currentStepChanged);
        // Calling through the meta-object checks that advance is invokable by name.
        QVERIFY(QMetaObject::invokeMethod(onboarding.get(), "advance")); // "Get started"
        QCOMPARE(changed.count(), 1);
        // The new step is stored as soon as it changes, while completion stays false at this
        // point.
        QCOMPARE(storedStep(), QStringLiteral("shortcut"));
        QVERIFY(!storedCompleted());
    }

    void storedStepIsResumed_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("expected");
        QTest::addRow("nothing stored") << QString() << false << QStringLiteral("welcome");
        // The capitalised "ScreenRecording" is not a known raw value, so the view model starts at
        // welcome even with the permission granted.
        QTest::addRow("unknown text") << QStringLiteral("ScreenRecording") << true << QStringLiteral("welcome");
        QTest::addRow("shortcut") << QStringLiteral("shortcut") << true << QStringLiteral("shortcut");
        // At construction, a stored screenRecording step moves on to tryCapture if the permission
        // has been granted since, and stays put if it is still not determined.
        QTest::addRow("screen recording, granted since") << QStringLiteral("screenRecording") << true << QStringLiteral("tryCapture");
        QTest::addRow("screen recording, still missing") << QStringLiteral("screenRecording") << false << QStringLiteral("screenRecording");
        QTest::addRow("try capture") << QStringLiteral("tryCapture") << false << QStringLiteral("tryCapture");
        QTest::addRow("finish") << QStringLiteral("finish") << false << QStringLiteral("finish");
    }

    void storedStepIsResumed()
    {
        QFETCH(QString, stored);
        QFETCH(bool, granted);
        QFETCH(QString, expected);
        // With no stored step, the key is left absent rather than written empty.
        if (!stored.isEmpty())
            openUserDefaults(preferencesPath())->setValue(QStringLiteral("onboarding-step"), stored);
        // The status is set before makeViewModel because the step to resume is decided at
        // construction.
        m_permissions->statuses[SystemPermission::screenRecording] = granted ? PermissionStatus::granted : PermissionStatus::notDetermined;

        auto onboarding = makeViewModel();
        QCOMPARE(onboarding->currentStepRawValue(), expected);
        // The guide shows only after a request in this process, never at launch.
        QVERIFY(!onboarding->needsAppRestart());
    }

    void advanceFollowsTheStepTable_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("completed");
        QTest::addRow("welcome") << QStringLiteral("welcome") << false << QStringLiteral("shortcut") << false;
        // From shortcut, the next step depends on the permission: when it is missing the view
        // model goes to screenRecording, and when it is granted it goes straight to tryCapture.
        QTest::addRow("shortcut, permission missing") << QStringLiteral("shortcut") << false << QStringLiteral("screenRecording") << false;
        QTest::addRow("shortcut, permission granted") << QStringLiteral("shortcut") << true << QStringLiteral("tryCapture") << false;
        QTest::addRow("screen recording") << QStringLiteral("screenRecording") << false << QStringLiteral("tryCapture") << false;
        // Leaving tryCapture stores completion. Advancing on finish changes neither the step nor
        // completion.
        QTest::addRow("skip the capture") << QStringLiteral("tryCapture") << false << QStringLiteral("finish") << true;
        QTest::addRow("finish stays") << QStringLiteral("finish") << false << QStringLiteral("finish") << false;
    }

    void advanceFollowsTheStepTable()
    {
        QFETCH(QString, from);
        QFETCH(bool, granted);
        QFETCH(QString, to);
        QFETCH(bool, completed);
        auto onboarding = makeViewModel();
        onboarding->goTo(from);
        // Completion is reset after goTo, so the completed column reflects only what advance
        // writes.
        makeStore()->setOnboardingCompleted(false);
        // The status is set after goTo and before advance, so advance reads the row's value.
        m_permissions->statuses[SystemPermission::screenRecording] = granted ? PermissionStatus::granted : PermissionStatus::notDetermined;

        onboarding->advance();
        QCOMPARE(onboarding->currentStepRawValue(), to);
        QCOMPARE(storedStep(), to);
        QCOMPARE(storedCompleted(), completed);
    }

    void unknownStepNameChangesNothing()
    {
        auto onboarding = makeViewModel();
        StdoutCapture output;
        onboarding->goTo(QStringLiteral("done"));
        // An unknown name produces one line on standard output, and the step stays at welcome.
        QCOMPARE(output.lines(), QStringList{QStringLiteral("Unknown onboarding step: done")});
        output.restore();
        QCOMPARE(onboarding->currentStep(), OnboardingStep::welcome);
    }

    void screenRecordingRequest_data()
    {
        QTest::addColumn<bool>("grantOnRequest");
        QTest::addColumn<bool>("failRequest");
        QTest::addColumn<QString>("expectedStep");
        QTest::addColumn<bool>("expectedGuide");
        QTest::addColumn<QStringList>("expectedLines");
        QTest::addRow("granted afterwards") << true << false << QStringLiteral("tryCapture") << false << QStringList();
        QTest::addRow("not granted: the guide") << false << false << QStringLiteral("screenRecording") << true << QStringList();
        // A portal that refuses answers with an error: the guide shows, with its "Try again".
        QTest::addRow("the request fails")
            << false << true << QStringLiteral("screenRecording") << true
            << QStringList{QStringLiteral("Error requesting access for Screen Recording: The portal did not answer.")};
    }

    void screenRecordingRequest()
    {
        QFETCH(bool, grantOnRequest);
        QFETCH(bool, failRequest);
        QFETCH(QString, expectedStep);
        QFETCH(bool, expectedGuide);
        QFETCH(QStringList, expectedLines);
        auto onboarding = makeViewModel();
        // goTo takes either a step value, as here, or its raw string, as in the tests above.
        onboarding->goTo(OnboardingStep::screenRecording);
        m_permissions->grantOnRequest = grantOnRequest;
        // A non-empty requestFailure makes the scripted request fail with that text; once it is
        // cleared, the request completes.
        m_permissions->requestFailure = failRequest ? QStringLiteral("The portal did not answer.") : QString();

        StdoutCapture output;
        QVERIFY(QMetaObject::invokeMethod(onboarding.get(), "requestScreenRecording"));
        // The request finishes asynchronously, so the test waits for the requesting flag to drop
        // instead of checking right after the call.
        QVERIFY(QTest::qWaitFor([&] { return !onboarding->isRequestingScreenRecording(); }));
        QCOMPARE(output.lines(), expectedLines);
        output.restore();
        QCOMPARE(onboarding->currentStepRawValue(), expectedStep);
        // The restart guide appears when the request completes without a grant and when it fails,
        // but not when the permission ends up granted.
        QCOMPARE(onboarding->needsAppRestart(), expectedGuide);
        QCOMPARE(storedStep(), expectedStep);

        // The button works again after any outcome.
        m_permissions->requestFailure.clear();
        // Going back to screenRecording matters for the granted row, where the first request moved
        // the view model to tryCapture.
        onboarding->goTo(OnboardingStep::screenRecording);
        onboarding->requestScreenRecording();
        QVERIFY(QTest::qWaitFor([&] { return !onboarding->isRequestingScreenRecording(); }));
        // Two requests reached the checker, one per press, so the button still works after a
        // refused or failed request.
        QCOMPARE(m_permissions->requests.size(), 2);
    }

    void guideOpensTheDesktopSettings()
    {
        auto onboarding = makeViewModel();
        QVERIFY(QMetaObject::invokeMethod(onboarding.get(), "openScreenRecordingSettings"));
        // Opening the desktop settings is handed to the permissions checker, which records one
        // call.
        QCOMPARE(m_permissions->settingsOpened.size(), 1);
        QVERIFY(!onboarding->screenRecordingGuideTitle().isEmpty());
        // No guide line may name the other platform or its settings app.
        for (const QString &line : onboarding->screenRecordingGuideSteps())
            QVERIFY2(!line.contains(QStringLiteral("macOS")) && !line.contains(QStringLiteral("System Settings")), qPrintable(line));
    }

    void aCaptureCompletesTheCaptureSteps_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("expected");
        QTest::addRow("welcome") << QStringLiteral("welcome") << QStringLiteral("welcome");
        QTest::addRow("shortcut") << QStringLiteral("shortcut") << QStringLiteral("shortcut");
        // Where the portal asks during a capture, a capture that worked is the permission granted.
        QTest::addRow("screen recording") << QStringLiteral("screenRecording") << QStringLiteral("tryCapture");
        QTest::addRow("try capture") << QStringLiteral("tryCapture") << QStringLiteral("finish");
        QTest::addRow("finish") << QStringLiteral("finish") << QStringLiteral("finish");
    }

    void aCaptureCompletesTheCaptureSteps()
    {
        QFETCH(QString, step);
        QFETCH(QString, expected);
        auto onboarding = makeViewModel();
        // Only screenRecording and tryCapture move on after a capture; welcome, shortcut and
        // finish stay where they are.
        onboarding->goTo(step);
        // The checks run right after the post, so they rely on the view model reacting before
        // postScreenshotCaptured returns.
        AppNotifications::instance().postScreenshotCaptured();
        QCOMPARE(onboarding->currentStepRawValue(), expected);
        QCOMPARE(storedStep(), expected);
        // Completion is stored only when the capture brings the view model to finish.
        QCOMPARE(storedCompleted(), expected == QLatin1String("finish"));
    }

    void aGoneViewModelNoLongerListens()
    {
        auto onboarding = makeViewModel();
        onboarding->goTo(OnboardingStep::tryCapture);
        // After the view model is destroyed, the process-wide notification must not reach it; the
        // stored step staying at tryCapture shows nothing advanced it.
        onboarding.reset();
        AppNotifications::instance().postScreenshotCaptured();
        QCOMPARE(storedStep(), QStringLiteral("tryCapture"));
    }

    void recordsANewShortcut()
    {
        auto onboarding = makeViewModel();
        // An empty exposed window receives the key events; the recorder picks the press up from
        // there.
        QWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QVERIFY(QMetaObject::invokeMethod(onboarding.get(), "toggleShortcutRecording"));
        // The capture shortcut is disabled in the facility while recording and enabled again once
        // the recording ends.
        QVERIFY(onboarding->isRecordingShortcut());
        QVERIFY(!m_facility->isEnabled(GlobalHotKeyFacility::captureScreenshotName()));
        QSignalSpy keysChanged(onboarding.get(), &OnboardingViewModel::shortcutKeysChanged);
        // Ctrl+Alt+K ends the recording and becomes the new shortcut.
        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);

        QVERIFY(!onboarding->isRecordingShortcut());
        QVERIFY(m_facility->isEnabled(GlobalHotKeyFacility::captureScreenshotName()));
        QCOMPARE(onboarding->shortcutKeys(), (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("K")}));
        // The test requires at least one change signal rather than an exact count.
        QVERIFY(keysChanged.count() >= 1);

        // Esc ends a recording without a change; toggling twice ends it too.
        onboarding->toggleShortcutRecording();
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!onboarding->isRecordingShortcut());
        onboarding->toggleShortcutRecording();
        onboarding->toggleShortcutRecording();
        QVERIFY(!onboarding->isRecordingShortcut());
        // Neither Esc nor the double toggle replaced the recorded shortcut.
        QCOMPARE(onboarding->shortcutKeys(), (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("K")}));
    }

    void continueWhileRecordingEndsTheRecording()
    {
        auto onboarding = makeViewModel();
        onboarding->goTo(OnboardingStep::shortcut);
        onboarding->toggleShortcutRecording();
        QVERIFY(onboarding->isRecordingShortcut());

        // Advancing ends a recording in progress and re-enables the shortcut. The screen-recording
        // status from init is still not determined, so the next step is screenRecording.
        onboarding->advance();
        QVERIFY(!onboarding->isRecordingShortcut());
        QVERIFY(m_facility->isEnabled(GlobalHotKeyFacility::captureScreenshotName()));
        QCOMPARE(onboarding->currentStep(), OnboardingStep::screenRecording);
    }

    void aRefusedShortcutIsExplained()
    {
        auto onboarding = makeViewModel();
        QVERIFY(onboarding->shortcutProblem().isEmpty());
        StdoutCapture output;
        // The shortcut problem appears asynchronously after the handler is registered, so the test
        // waits for it instead of checking at once.
        m_facility->registerHandler(GlobalHotKeyFacility::captureScreenshotName(), [] {});
        QVERIFY(QTest::qWaitFor([&] { return !onboarding->shortcutProblem().isEmpty(); }));
        output.restore();
        QVERIFY(onboarding->shortcutProblem().contains(QStringLiteral("kavelo capture")));
    }

    void finishAppliesTheLoginChoice_data()
    {
        QTest::addColumn<bool>("enabledBefore");
        QTest::addColumn<bool>("launchAtLogin");
        QTest::addRow("left on registers") << false << true;
        QTest::addRow("turned off unregisters") << true << false;
        QTest::addRow("turned off, nothing registered") << false << false;
    }

    void finishAppliesTheLoginChoice()
    {
        QFETCH(bool, enabledBefore);
        QFETCH(bool, launchAtLogin);
        // The autostart entry is preset through a separate service on the same executable path
        // before the view model exists.
        LoginItemManagementService(QStringLiteral("/usr/bin/kavelo")).setEnabled(enabledBefore);
        auto onboarding = makeViewModel();
        onboarding->goTo(OnboardingStep::finish);
        // The choice is set through the property system, by property name.
        onboarding->setProperty("isLaunchAtLoginEnabled", launchAtLogin);

        QVERIFY(QMetaObject::invokeMethod(onboarding.get(), "finishOnboarding"));
        // finishOnboarding makes the autostart file's existence match the choice. It creates the
        // file when the choice is on, and when the choice is off it removes the file or leaves it
        // absent. It also stores completion and dismisses the presenter once.
        QCOMPARE(QFile::exists(autostartPath()), launchAtLogin);
        QCOMPARE(LoginItemManagementService(QStringLiteral("/usr/bin/kavelo")).isEnabled(), launchAtLogin);
        QVERIFY(storedCompleted());
        QCOMPARE(m_presenter->dismissals, 1);
    }

    void quittingOnTheFinishStepKeepsOnboardingDone()
    {
        {
            auto onboarding = makeViewModel();
            onboarding->goTo(OnboardingStep::tryCapture);
            // Skipping the capture step stores completion on its own. The login choice and the
            // dismissal come only from finishOnboarding, so neither happens when the view model is
            // simply destroyed.
            onboarding->advance(); // "Skip this step"
        } // quit without "Finish"
        QVERIFY(storedCompleted());
        QVERIFY(!QFile::exists(autostartPath()));
        QCOMPARE(m_presenter->dismissals, 0);
    }

    void aPresenterGoneBeforeFinishIsHarmless()
    {
        auto onboarding = makeViewModel();
        // Even after the fixture drops its presenter reference, finishing must still store
        // completion.
        m_presenter.reset();
        onboarding->finishOnboarding();
        QVERIFY(storedCompleted());
    }

    void headersAreWordedForTheDesktop_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("symbol");
        // The symbol column holds the icon name expected in the header's symbolName entry.
        QTest::addRow("shortcut") << QStringLiteral("shortcut") << QStringLiteral("Your capture shortcut")
                                  << QStringLiteral("Press it from anywhere to capture.") << QStringLiteral("command.square.fill");
        QTest::addRow("screen recording") << QStringLiteral("screenRecording") << QStringLiteral("Allow screen recording")
                                          << QStringLiteral("Your desktop requires this permission\nfor taking screenshots.")
                                          << QStringLiteral("rectangle.dashed.badge.record");
        QTest::addRow("try capture") << QStringLiteral("tryCapture") << QStringLiteral("Try your first capture")
                                     << QStringLiteral("Press the shortcut and select any area.") << QStringLiteral("camera.viewfinder");
        QTest::addRow("finish") << QStringLiteral("finish") << QStringLiteral("You're all set")
                                << QStringLiteral("Kavelo is in your system tray,\none shortcut away.")
                                << QStringLiteral("menubar.arrow.up.rectangle");
    }

    void headersAreWordedForTheDesktop()
    {
        QFETCH(QString, step);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, symbol);
        auto onboarding = makeViewModel();
        QSignalSpy headerChanged(onboarding.get(), &OnboardingViewModel::currentStepHeaderChanged);
        // Each jump away from welcome emits exactly one header change. Every step checked here
        // uses a symbol rather than the app icon.
        onboarding->goTo(step);
        QCOMPARE(headerChanged.count(), 1);
        const QVariantMap header = onboarding->property("currentStepHeader").toMap();
        QCOMPARE(header.value(QStringLiteral("title")).toString(), title);
        QCOMPARE(header.value(QStringLiteral("subtitle")).toString(), subtitle);
        QCOMPARE(header.value(QStringLiteral("symbolName")).toString(), symbol);
        QVERIFY(!header.value(QStringLiteral("usesAppIcon")).toBool());
    }
};

// QTEST_MAIN creates a GUI application, which the QWindow and the key events in
// recordsANewShortcut need.
QTEST_MAIN(OnboardingTest)
#include "tst_onboarding.moc"
