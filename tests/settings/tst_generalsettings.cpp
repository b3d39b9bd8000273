// The General section over the real preferences file, the real autostart entry (temporary
// XDG_CONFIG_HOME) and the real shortcut recorder with its hot key facility.
#include "capture/GlobalHotKeyFacility.h"
#include "capture/ShortcutRecordingService.h"
#include "integrations/LoginItemManagementService.h"
#include "integrations/SettingsStorageService.h"
#include "integrations/UserDefaults.h"
#include "platform/capture/NullHotKeyGrabber.h"
#include "support/StdoutCapture.h"
#include "ui/settings/GeneralSettingsViewModel.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace kavelo;
using namespace kavelo::test;

// A desktop that gives applications no global shortcut at all (sway, GNOME on Wayland).
class DesktopWithoutHotKeys : public NullHotKeyGrabber
{
public:
    // The reason given to the base class comes back word for word inside the shortcut problem
    // message checked in withoutGlobalShortcutsTheSectionSaysHowToBindTheCommand.
    DesktopWithoutHotKeys()
        : NullHotKeyGrabber(QStringLiteral("the desktop offers no GlobalShortcuts portal"))
    {
    }
    // Answering true is what turns the section from offering the recorder to giving a line for the
    // desktop's own configuration, as the sway test below expects.
    bool desktopLacksHotKeys() const override { return true; }
};

class GeneralSettingsTest : public QObject
{
    Q_OBJECT

private:
    // Held in an optional so that init() can emplace a fresh directory before each test function;
    // emplacing destroys the previous one and its files.
    std::optional<QTemporaryDir> m_dir;
    // Shared by the view model and its recorder; it keeps its shortcuts in shortcuts.conf inside
    // the temporary directory, so a shortcut recorded in one view model is seen by the next.
    std::shared_ptr<GlobalHotKeyFacility> m_facility;

    // Every store opened on this path reads and writes the same file, so a second view model sees
    // what the first one stored.
    QString preferencesPath() const { return m_dir->filePath(QStringLiteral("kavelo.conf")); }
    // The entry lands under config/ only because init() points XDG_CONFIG_HOME there.
    QString autostartPath() const { return m_dir->filePath(QStringLiteral("config/autostart/kavelo.desktop")); }
    // Each call builds new stores over the same files, so calling it again stands for the section
    // being opened again; tests that inspect the recorder pass their own, and the rest get a real
    // ShortcutRecordingService over m_facility.
    std::unique_ptr<GeneralSettingsViewModel> makeViewModel(std::shared_ptr<ShortcutRecorder> recorder = nullptr)
    {
        if (!recorder)
            recorder = std::make_shared<ShortcutRecordingService>(m_facility);
        return std::make_unique<GeneralSettingsViewModel>(
            std::make_shared<SettingsStorageService>(openUserDefaults(preferencesPath())),
            std::make_shared<LoginItemManagementService>(QStringLiteral("/usr/bin/kavelo")), std::move(recorder), m_facility);
    }
    // Opens a separate handle on the preferences file, so the check reads what was written to
    // disk, not what the view model holds.
    QString storedOption() const
    {
        return openUserDefaults(preferencesPath())->value(QStringLiteral("capture-auto-copy-option")).toString();
    }

private Q_SLOTS:
    // Runs before every test function, giving each one an empty directory and a new facility.
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        // Redirects the user configuration home so the login item service writes its autostart
        // entry into the temporary directory, where autostartPath() looks for it.
        qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toLocal8Bit());
        // Keeps the system-wide XDG search path inside the temporary directory too.
        qputenv("XDG_CONFIG_DIRS", m_dir->filePath(QStringLiteral("etc-xdg")).toLocal8Bit());
        // A grabber that grabs nothing, so the tests never take a real system-wide key.
        m_facility = std::make_shared<GlobalHotKeyFacility>(std::make_shared<NullHotKeyGrabber>(QStringLiteral("no grab here")),
                                                            m_dir->filePath(QStringLiteral("shortcuts.conf")));
    }

    // An empty stored option means the key is never written; both the absent key and an unreadable
    // value fall back to "image".
    void initialStateComesFromTheStores_data()
    {
        QTest::addColumn<QString>("storedOption");
        QTest::addColumn<bool>("loginItem");
        QTest::addColumn<QString>("expectedOption");
        QTest::addRow("nothing stored") << QString() << false << QStringLiteral("image");
        QTest::addRow("text, launching at login") << QStringLiteral("text") << true << QStringLiteral("text");
        QTest::addRow("nothing chosen") << QStringLiteral("nothing") << false << QStringLiteral("nothing");
        // Differs from "text" only in case and still falls back, so the stored value is matched
        // case-sensitively.
        QTest::addRow("unreadable value") << QStringLiteral("Text") << false << QStringLiteral("image");
    }

    void initialStateComesFromTheStores()
    {
        QFETCH(QString, storedOption);
        QFETCH(bool, loginItem);
        QFETCH(QString, expectedOption);
        if (!storedOption.isEmpty())
            openUserDefaults(preferencesPath())->setValue(QStringLiteral("capture-auto-copy-option"), storedOption);
        // A separate service with the same executable path writes or removes the real entry before
        // the view model exists, so the view model must read its initial value from disk.
        LoginItemManagementService(QStringLiteral("/usr/bin/kavelo")).setEnabled(loginItem);

        auto general = makeViewModel();
        QCOMPARE(general->property("captureAutoCopyOption").toString(), expectedOption);
        QCOMPARE(general->property("isLaunchAtLoginEnabled").toBool(), loginItem);
        // With a fresh shortcuts.conf the facility reports its default combination.
        QCOMPARE(general->shortcutKeys(), (QStringList{QStringLiteral("Super"), QStringLiteral("Shift"), QStringLiteral("S")}));
        QVERIFY(!general->isRecordingShortcut());
        QCOMPARE(general->shortcutHint(),
                 QStringLiteral("Captures a screenshot from anywhere. Click the keys to change the shortcut."));
    }

    void pickerWritesThrough()
    {
        auto general = makeViewModel();
        const QVariantList options = general->property("captureAutoCopyOptions").toList();
        QCOMPARE(options.size(), 3);
        QStringList titles;
        for (const QVariant &option : options)
            titles << option.toMap().value(QStringLiteral("title")).toString();
        // Titles come in this order, which differs from the default value "image" being first.
        QCOMPARE(titles, (QStringList{QStringLiteral("Nothing"), QStringLiteral("Image"), QStringLiteral("Text")}));

        QSignalSpy changed(general.get(), &GeneralSettingsViewModel::captureAutoCopyOptionChanged);
        QVERIFY(general->setProperty("captureAutoCopyOption", QStringLiteral("text")));
        QCOMPARE(storedOption(), QStringLiteral("text"));
        // Exactly one change notification per accepted value.
        QCOMPARE(changed.count(), 1);
        // A new section reads what was stored.
        QCOMPARE(makeViewModel()->captureAutoCopyOption(), CaptureAutoCopyOption::text);

        // Captures standard output so the log line for the rejected value can be compared.
        StdoutCapture output;
        general->setProperty("captureAutoCopyOption", QStringLiteral("everything"));
        QCOMPARE(output.lines(), QStringList{QStringLiteral("Unknown auto-copy option: everything")});
        output.restore();
        // An unknown option leaves the stored value alone and, as the count below shows, emits no
        // change.
        QCOMPARE(storedOption(), QStringLiteral("text"));
        QCOMPARE(changed.count(), 1);
    }

    void launchAtLoginSwitchWritesTheEntry()
    {
        auto general = makeViewModel();
        QVERIFY(general->setProperty("isLaunchAtLoginEnabled", true));
        // Turning the switch on creates the autostart file and turning it off deletes it.
        QVERIFY(QFile::exists(autostartPath()));
        QVERIFY(general->setProperty("isLaunchAtLoginEnabled", false));
        QVERIFY(!QFile::exists(autostartPath()));
    }

    void aFailedRegistrationLeavesTheSwitchAsRequested()
    {
        // The autostart folder's place is taken by a file: the entry cannot be written.
        QDir().mkpath(m_dir->filePath(QStringLiteral("config")));
        // A plain file named "autostart" occupies the place where the directory would have to be
        // created.
        QFile blocker(m_dir->filePath(QStringLiteral("config/autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        auto general = makeViewModel();
        StdoutCapture output;
        general->setLaunchAtLoginEnabled(true);
        const QStringList lines = output.lines();
        output.restore();
        // The view model adds no log line of its own to the manager's failure message.
        QCOMPARE(lines.size(), 1); // the login-item manager's own line
        // The switch keeps what was requested even though nothing was written.
        QVERIFY(general->isLaunchAtLoginEnabled());
        // A new section shows the truth.
        QVERIFY(!makeViewModel()->isLaunchAtLoginEnabled());
    }

    void recordsANewShortcut()
    {
        auto general = makeViewModel();
        // Gives the QTest key clicks a shown, exposed target while the recording is active.
        QWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QSignalSpy hintChanged(general.get(), &GeneralSettingsViewModel::shortcutHintChanged);
        // Calling by name shows the method is reachable through the meta-object system, as QML
        // would call it.
        QVERIFY(QMetaObject::invokeMethod(general.get(), "toggleShortcutRecording"));
        QVERIFY(general->isRecordingShortcut());
        QCOMPARE(general->shortcutHint(), QStringLiteral("Press the new key combination. Press Esc to cancel."));
        // Shift alone is no system-wide shortcut: still recording.
        QTest::keyClick(&window, Qt::Key_A, Qt::ShiftModifier);
        // Shift+A is rejected and the recording goes on.
        QVERIFY(general->isRecordingShortcut());
        // Meta with Alt and a digit is accepted and ends the recording.
        QTest::keyClick(&window, Qt::Key_2, Qt::MetaModifier | Qt::AltModifier);
        QVERIFY(!general->isRecordingShortcut());
        // One hint change when recording starts and one when it ends.
        QCOMPARE(hintChanged.count(), 2);
        // Meta is shown as "Super", and Alt is listed before Super whatever order the modifiers
        // were given in.
        QCOMPARE(general->shortcutKeys(), (QStringList{QStringLiteral("Alt"), QStringLiteral("Super"), QStringLiteral("2")}));
        // Persisted for the facility (and every later section).
        QCOMPARE(makeViewModel()->shortcutKeys(), general->shortcutKeys());
    }

    void withoutGlobalShortcutsTheSectionSaysHowToBindTheCommand()
    {
        // Makes the problem message give sway-specific advice.
        qputenv("XDG_CURRENT_DESKTOP", "sway");
        // Replaces the facility from init() with one whose grabber reports that the desktop lacks
        // hot keys.
        m_facility = std::make_shared<GlobalHotKeyFacility>(std::make_shared<DesktopWithoutHotKeys>(),
                                                            m_dir->filePath(QStringLiteral("shortcuts.conf")));
        auto general = makeViewModel();
        QSignalSpy problemChanged(general.get(), &GeneralSettingsViewModel::shortcutProblemChanged);
        // Registering the capture handler makes the facility try to take its key; the problem is
        // reported asynchronously, hence the retrying comparison.
        m_facility->registerHandler(GlobalHotKeyFacility::captureScreenshotName(), [] { });
        QTRY_COMPARE(problemChanged.count(), 1);
        // Unset as soon as the problem is reported; the message read below still names sway, so it
        // was composed while the variable was set.
        qunsetenv("XDG_CURRENT_DESKTOP");
        QVERIFY(!general->canRecordShortcut());
        // Built from the grabber's reason, the current keys as Super+Shift+S, and a bindsym line
        // in which Super becomes Mod4.
        QCOMPARE(general->shortcutProblem(),
                 QStringLiteral("Global shortcut Super+Shift+S is unavailable: the desktop offers no GlobalShortcuts "
                                "portal. sway does not let applications set a global shortcut. Add this line to your "
                                "sway config (~/.config/sway/config) and reload sway: bindsym Mod4+Shift+s exec "
                                "kavelo capture"));
        // No hint is shown while the recorder cannot be used.
        QCOMPARE(general->shortcutHint(), QString());
        // The recorder is not offered, and asking for it anyway records nothing.
        general->toggleShortcutRecording();
        QVERIFY(!general->isRecordingShortcut());
    }

    void leavingTheSectionEndsTheRecording()
    {
        // Made here so the test can check the recorder itself, not only the view model's view of
        // it.
        auto recorder = std::make_shared<ShortcutRecordingService>(m_facility);
        auto general = makeViewModel(recorder);
        general->finishShortcutRecording(); // nothing to end
        general->toggleShortcutRecording();
        QVERIFY(recorder->isRecording());
        QVERIFY(QMetaObject::invokeMethod(general.get(), "finishShortcutRecording"));
        QVERIFY(!recorder->isRecording());
        QVERIFY(!general->isRecordingShortcut());
        // Ending the recording early leaves the capture shortcut enabled in the facility and keeps
        // the earlier keys.
        QVERIFY(m_facility->isEnabled(GlobalHotKeyFacility::captureScreenshotName()));
        QCOMPARE(general->shortcutKeys(), (QStringList{QStringLiteral("Super"), QStringLiteral("Shift"), QStringLiteral("S")}));
    }

    void recorderFinishingAfterTheSectionIsGoneIsHarmless()
    {
        auto recorder = std::make_shared<ShortcutRecordingService>(m_facility);
        auto general = makeViewModel(recorder);
        general->toggleShortcutRecording();
        // Destroys the view model while the recorder it started is still recording.
        general.reset();
        // The recorder outlives the section and must finish without reaching the destroyed view
        // model.
        recorder->finishRecording();
        QVERIFY(!recorder->isRecording());
    }
};

QTEST_MAIN(GeneralSettingsTest)
#include "tst_generalsettings.moc"
