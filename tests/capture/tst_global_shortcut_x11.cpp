// The capture hot key and the shortcut recorder on a private Xvfb: key grabs, presses sent with
// xdotool, a grab taken by another client, and recording a new shortcut.
#include "capture/XvfbSession.h"

#include "capture/GlobalHotKeyFacility.h"
#include "capture/GlobalKeyboardShortcutListeningService.h"
#include "capture/ShortcutRecordingService.h"
#include "platform/capture/X11HotKeyGrabber.h"

#include <QGuiApplication>
#include <QRasterWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

using namespace kavelo;
using namespace kavelo::test;

namespace {

// Another X client holding a key grab, as a desktop's own shortcut daemon would.
class ForeignKeyGrab
{
public:
    // The grab uses a separate X connection opened from DISPLAY. It grabs the first keycode for
    // the keysym with the given modifiers on the root window, exactly as an unrelated client
    // would.
    ForeignKeyGrab(xcb_keysym_t keysym, uint16_t modifiers)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
        // If no keycode maps to the keysym, 0 is grabbed.
        m_keycode = codes ? codes[0] : 0;
        free(codes);
        xcb_key_symbols_free(symbols);
        m_modifiers = modifiers;
        // The checked request waits for the server's reply, so m_grabbed is false when the server
        // refuses the grab, for example because another client already holds that key and modifier
        // pair.
        xcb_generic_error_t *error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 1, m_root, m_modifiers, m_keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        m_grabbed = error == nullptr;
        free(error);
    }
    // Closing the connection ends the grab, since the X server drops a client's grabs when it
    // disconnects.
    ~ForeignKeyGrab() { xcb_disconnect(m_connection); }
    bool isGrabbed() const { return m_grabbed; }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_keycode = 0;
    uint16_t m_modifiers = 0;
    bool m_grabbed = false;
};

// "Super+F5" -> "super+F5": xdotool wants lower-case modifiers and the keysym's own spelling.
QString xdotoolCombination(const QString &shortcutText)
{
    QStringList parts = shortcutText.split(u'+');
    // Every part but the last is lower-cased. The last part is lower-cased only when it is one
    // character, so "Ctrl+Alt+K" becomes "ctrl+alt+k" while "F5" keeps its spelling.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        parts[i] = parts[i].toLower();
    if (parts.last().size() == 1)
        parts.last() = parts.last().toLower();
    return parts.join(u'+');
}

void key(const QString &combination)
{
    QCOMPARE(xdotool({QStringLiteral("key"), combination}), 0);
}

} // namespace

class GlobalShortcutX11Test : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_settingsPath;
    // The listener and the recorder share this facility, and cleanup() resets it after the
    // listener.
    std::shared_ptr<GlobalHotKeyFacility> m_facility;
    std::unique_ptr<GlobalKeyboardShortcutListeningService> m_listener;
    // Names passed to the shortcut callback in order; fires() compares the count before and after
    // a press.
    QStringList m_presses;

    void startListening()
    {
        // Shortcuts are read from and stored in the ini file in m_dir, so each test controls which
        // shortcut is in effect.
        m_facility = std::make_shared<GlobalHotKeyFacility>(std::make_shared<X11HotKeyGrabber>(),
                                                            m_settingsPath);
        m_listener = std::make_unique<GlobalKeyboardShortcutListeningService>(
            QStringList{GlobalHotKeyFacility::captureScreenshotName()}, m_facility);
        m_listener->startListening();
        // Only the capture shortcut's name is listened for, so every entry here should be
        // "captureScreenshot".
        m_listener->setShortcutCallback([this](const QString &name) { m_presses << name; });
    }

    // Sends `combination` and says whether the capture shortcut fired for it.
    bool fires(const QString &combination)
    {
        const qsizetype before = m_presses.size();
        key(combination);
        // A press that does not fire has nothing to wait for: give the event loop its time.
        (void)QTest::qWaitFor([&] { return m_presses.size() > before; }, 300);
        return m_presses.size() > before;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_settingsPath = m_dir.filePath(QStringLiteral("kavelo.ini"));
        // Removing the ini file makes each test start from the default Super+Shift+S.
        QFile::remove(m_settingsPath);
        m_presses.clear();
        startListening();
        // Polls until the default key is grabbed before the test body sends anything.
        QTRY_VERIFY(m_facility->isGrabbed(GlobalHotKeyFacility::captureScreenshotName()));
    }

    void cleanup()
    {
        // The listener is reset first; stoppedListenerReleasesTheKey shows that doing so alone
        // releases the key.
        m_listener.reset();
        m_facility.reset();
    }

    void defaultShortcutFires_data()
    {
        QTest::addColumn<QString>("lockKey");
        QTest::addRow("no lock") << QString();
        QTest::addRow("NumLock on") << QStringLiteral("Num_Lock");
        QTest::addRow("CapsLock on") << QStringLiteral("Caps_Lock");
    }

    void defaultShortcutFires()
    {
        QFETCH(QString, lockKey);
        // The lock is toggled on before the press and toggled off again before QVERIFY, so a
        // failure does not leave the lock on for the next row.
        if (!lockKey.isEmpty())
            key(lockKey);
        const bool fired = fires(QStringLiteral("super+shift+s"));
        if (!lockKey.isEmpty())
            key(lockKey);
        QVERIFY(fired);
        QCOMPARE(m_presses, QStringList{QStringLiteral("captureScreenshot")});
        // Other combinations of the same key do not.
        QVERIFY(!fires(QStringLiteral("super+s")));
        QVERIFY(!fires(QStringLiteral("ctrl+shift+s")));
    }

    void stoppedListenerReleasesTheKey()
    {
        m_listener.reset();
        QVERIFY(!m_facility->isGrabbed(GlobalHotKeyFacility::captureScreenshotName()));
        QVERIFY(!fires(QStringLiteral("super+shift+s")));
        // The key is free for another client again.
        ForeignKeyGrab other('s', XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT);
        QVERIFY(other.isGrabbed());
    }

    void keyTakenByAnotherClientIsReportedAndRecorderOffered()
    {
        // Dropping this test's own grab lets the foreign client take the key first.
        cleanup();
        ForeignKeyGrab other('s', XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT);
        QVERIFY(other.isGrabbed());
        m_facility = std::make_shared<GlobalHotKeyFacility>(std::make_shared<X11HotKeyGrabber>(),
                                                            m_settingsPath);
        // The spy exists before startListening, so the failure cannot be emitted unseen.
        QSignalSpy failed(m_facility.get(), &GlobalHotKeyFacility::grabFailed);
        m_listener = std::make_unique<GlobalKeyboardShortcutListeningService>(
            QStringList{GlobalHotKeyFacility::captureScreenshotName()}, m_facility);
        m_listener->startListening();
        QTRY_COMPARE(failed.size(), 1);
        // The message is the signal's second argument and must fit on one line.
        const QString line = failed.first().at(1).toString();
        QVERIFY(!line.contains(u'\n'));
        QVERIFY2(line.startsWith(QStringLiteral("Global shortcut Super+Shift+S is unavailable: another "
                                                "application has already taken it.")),
                 qPrintable(line));
        QVERIFY(line.contains(QStringLiteral("`kavelo capture`")));
        QVERIFY(!m_facility->isGrabbed(GlobalHotKeyFacility::captureScreenshotName()));

        // The way out: record another shortcut, which is grabbed at once.
        QRasterWindow window;
        window.resize(200, 100);
        window.show();
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        ShortcutRecordingService recorder(m_facility);
        recorder.startRecording([] {});
        key(QStringLiteral("ctrl+alt+k"));
        QTRY_VERIFY(!recorder.isRecording());
        QTRY_VERIFY(m_facility->isGrabbed(GlobalHotKeyFacility::captureScreenshotName()));
        // The callback is set only now because this listener was created without one.
        m_listener->setShortcutCallback([this](const QString &name) { m_presses << name; });
        QVERIFY(fires(QStringLiteral("ctrl+alt+k")));
    }

    void recorder_data()
    {
        // presses are sent in order; finished says whether recording ends without
        // finishRecording(); stored is the settings value afterwards, empty when nothing was
        // written.
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QString>("stored");
        QTest::addRow("Ctrl+Alt+K is taken") << QStringList{QStringLiteral("ctrl+alt+k")} << true
                                               << QStringLiteral("Ctrl+Alt+K");
        QTest::addRow("plain K is refused") << QStringList{QStringLiteral("k")} << false << QString();
        QTest::addRow("Shift+K is refused") << QStringList{QStringLiteral("shift+k")} << false << QString();
        QTest::addRow("a modifier alone is no shortcut")
            << QStringList{QStringLiteral("ctrl+alt")} << false << QString();
        QTest::addRow("Alt+Tab is the desktop's") << QStringList{QStringLiteral("alt+Tab")} << false
                                                  << QString();
        QTest::addRow("refused, then taken")
            << QStringList{QStringLiteral("k"), QStringLiteral("shift+k"), QStringLiteral("super+F5")}
            << true << QStringLiteral("Super+F5");
        // Esc ends recording but writes no value, so the old shortcut stays in effect.
        QTest::addRow("Esc keeps the old one") << QStringList{QStringLiteral("Escape")} << true << QString();
        QTest::addRow("the current shortcut is recorded, not captured")
            << QStringList{QStringLiteral("super+shift+s")} << true << QStringLiteral("Super+Shift+S");
    }

    void recorder()
    {
        QFETCH(QStringList, presses);
        QFETCH(bool, finished);
        QFETCH(QString, stored);

        QRasterWindow window;
        window.resize(200, 100);
        window.show();
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        ShortcutRecordingService recorder(m_facility);
        int finishCalls = 0;
        recorder.startRecording([&finishCalls] { ++finishCalls; });
        QVERIFY(recorder.isRecording());
        // The capture hot key is released while recording.
        QVERIFY(!m_facility->isGrabbed(GlobalHotKeyFacility::captureScreenshotName()));

        for (const QString &press : std::as_const(presses))
            key(press);
        // A finished row must call the callback exactly once. Otherwise a fixed wait lets the
        // refused presses be handled before checking that recording is still on.
        if (finished)
            QTRY_COMPARE(finishCalls, 1);
        else
            QTest::qWait(200);
        QCOMPARE(recorder.isRecording(), !finished);
        // No press during recording, not even Super+Shift+S, reaches the capture callback.
        QCOMPARE(m_presses, QStringList()); // recording never starts a capture
        QSettings settings(m_settingsPath, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("shortcut-capture-screenshot")).toString(), stored);

        if (!finished) {
            // An unfinished recording is ended by hand, and the callback still runs exactly once.
            recorder.finishRecording();
            QCOMPARE(finishCalls, 1);
        }
        // Re-grabbed after recording, with the new shortcut where one was recorded.
        QTRY_VERIFY(m_facility->isGrabbed(GlobalHotKeyFacility::captureScreenshotName()));
        // When nothing was stored, the default must still be in effect.
        const QString current = stored.isEmpty() ? QStringLiteral("Super+Shift+S") : stored;
        QCOMPARE(m_facility->shortcut(GlobalHotKeyFacility::captureScreenshotName()).toString(), current);
        QVERIFY(fires(xdotoolCombination(current)));
        // The old default stops firing once another shortcut has been recorded.
        if (current != u"Super+Shift+S")
            QVERIFY(!fires(QStringLiteral("super+shift+s")));
    }

    void recordedShortcutPersists()
    {
        // setShortcut writes to the ini file, so the listener rebuilt below starts with Ctrl+Alt+K
        // instead of the default.
        m_facility->setShortcut(GlobalHotKeyFacility::captureScreenshotName(),
                                *KeyboardShortcut::fromString(QStringLiteral("Ctrl+Alt+K")));
        cleanup();
        startListening();
        QTRY_VERIFY(m_facility->isGrabbed(GlobalHotKeyFacility::captureScreenshotName()));
        QVERIFY(fires(QStringLiteral("ctrl+alt+k")));
        QVERIFY(!fires(QStringLiteral("super+shift+s")));
    }
};

// A single Xvfb screen is enough for key grabs and presses.
KAVELO_XVFB_TEST_MAIN(GlobalShortcutX11Test, kavelo::test::XvfbSession::Layout::oneScreen)

#include "tst_global_shortcut_x11.moc"
