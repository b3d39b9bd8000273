// The capture road on GNOME 43, Debian's default desktop: headless GNOME Shell with PipeWire,
// xdg-desktop-portal and its GNOME back end, the application as a native Wayland client, mutter's
// RemoteDesktop as the user's hands. GNOME asks once whether applications may take screenshots:
// the test answers Deny, Allow and nothing at all, then captures over the desktop and over a
// full-screen window (the picture must be the window's, never the overlay's), and presses the
// custom shortcut that the onboarding tells GNOME users to make.
//
// Slower than most tests (~40 s; a minute and more on a loaded machine): GNOME Shell takes a few
// seconds to start and each portal screenshot ~0.3 s, and one desktop serves every case.
#include "capture/PatternWindow.h"
#include "capture/wayland/GnomeSession.h"
#include "support/WatchedProcess.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>

using namespace kavelo::test;

namespace {

const QString kHost = QStringLiteral(KAVELO_BINARY_DIR "/tests/capture/kavelo_capture_host");
const QString kPatternHost = QStringLiteral(KAVELO_BINARY_DIR "/tests/capture/kavelo_pattern_window");
const QString kKavelo = QStringLiteral(KAVELO_BINARY_DIR "/src/app/kavelo");
const QString kOverlayTitle = QStringLiteral("Kavelo capture overlay");
const QColor kBackground(0x33, 0x66, 0x99);

} // namespace

class GnomeCaptureRoadTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<GnomeSession> m_gnome;

    QString output(const QString &name) const { return m_gnome->folder() + u'/' + name + QStringLiteral(".png"); }

    // Starts the one-shot command; it prints "overlays-shown" once the portal's still is taken.
    void startCapture(WatchedProcess &host, const QString &file, const QStringList &environment = {})
    {
        m_gnome->start(host.process(), {kHost, QStringLiteral("capture"), QStringLiteral("--output"), file}, environment);
    }
    // Waits (bounded) for GNOME's "Allow Applications to Take Screenshots?" to be on screen.
    bool waitForPermissionDialog()
    {
        // The dialog is the shell's own, not a window: it shows as a dimmed desktop.
        return QTest::qWaitFor([&] {
            const QImage desktop = m_gnome->shellScreenshot();
            return !desktop.isNull() && desktop.pixelColor(20, 1000) != kBackground;
        }, 15000);
    }
    // Empty when the drag captured `expected`; otherwise what went wrong.
    QString dragAndExpect(WatchedProcess &host, const QString &file, const QImage &expected)
    {
        if (host.waitForLine(QStringLiteral("overlays-shown"), 20000).isEmpty())
            return QStringLiteral("no overlay: ") + host.lines().join(u'\n');
        // The overlay is on screen (and has the pointer) before the hand moves.
        if (!QTest::qWaitFor([&] { return !m_gnome->windowTitles().filter(kOverlayTitle).isEmpty(); }, 10000))
            return QStringLiteral("the overlay never showed in the shell");
        // A busy machine may let the first drag reach an overlay that is not listening yet (it
        // then stays open): drag again, a few times at most.
        for (int attempt = 0; attempt < 3 && host.process().state() != QProcess::NotRunning; ++attempt) {
            QTest::qWait(500);
            if (!m_gnome->input(dragSteps({300, 200}, {500, 350})))
                return QStringLiteral("the drag could not be made");
            (void)host.waitForExit(5000);
        }
        if (!host.waitForExit(10000) || host.exitCode() != 0)
            return QStringLiteral("the capture did not end well: ") + host.lines().join(u'\n');
        const QImage captured = QImage(file).convertToFormat(QImage::Format_RGB32);
        if (captured != expected) {
            return QStringLiteral("the capture (%1x%2, first pixel %3) is not the expected picture (%4x%5, %6)")
                .arg(captured.width()).arg(captured.height()).arg(captured.pixel(0, 0), 0, 16)
                .arg(expected.width()).arg(expected.height()).arg(expected.pixel(0, 0), 0, 16);
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::exists(kHost));
        QVERIFY(QFile::exists(kPatternHost));
        m_gnome = std::make_unique<GnomeSession>(QStringLiteral("<Super><Shift>s"),
                                                 QStringLiteral("%1 capture").arg(kKavelo));
        if (m_gnome->lacksSomething())
            QSKIP(qPrintable(QStringLiteral("no GNOME road on this machine: ") + m_gnome->problem()));
        QVERIFY2(m_gnome->problem().isEmpty(), qPrintable(m_gnome->problem()));
        QVERIFY(m_gnome->run({QStringLiteral("sh"), QStringLiteral("-c"),
                              QStringLiteral("mkdir -p \"$HOME/.config/kavelo\" && printf '[General]\\nis-onboarding-completed=true\\n'"
                                             " > \"$HOME/.config/kavelo/kavelo.ini\"")}) == 0);
    }

    void denyingExplainsHowToAllowAgain()
    {
        QVERIFY(m_gnome->setScreenshotPermission(QString()));
        WatchedProcess first;
        startCapture(first, output(QStringLiteral("denied")));
        QVERIFY(waitForPermissionDialog());
        // Esc is the dialog's Deny.
        QVERIFY(m_gnome->input({QStringLiteral("key:Escape")}));
        QVERIFY(first.waitForExit(10000));
        QCOMPARE(first.exitCode(), 1);
        const QStringList refused = first.lines().filter(QStringLiteral("Screenshot capture failed"));
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused.first().contains(QStringLiteral("GNOME does not allow Kavelo to take screenshots")), qPrintable(refused.first()));
        QVERIFY(!QFile::exists(output(QStringLiteral("denied"))));

        // GNOME keeps the answer and asks no more: the next capture is refused at once, and says
        // again how to undo the Deny.
        WatchedProcess second;
        startCapture(second, output(QStringLiteral("denied-again")));
        QVERIFY(second.waitForExit(10000));
        QCOMPARE(second.exitCode(), 1);
        QCOMPARE(second.lines().filter(QStringLiteral("Screenshot capture failed")), refused);
        QVERIFY(refused.first().contains(QStringLiteral("PermissionStore.SetPermission screenshot true screenshot")));
    }

    void unansweredDialogEndsInTheApplicationsTime()
    {
        QVERIFY(m_gnome->setScreenshotPermission(QString()));
        WatchedProcess host;
        QElapsedTimer clock;
        clock.start();
        startCapture(host, output(QStringLiteral("unanswered")), {QStringLiteral("KAVELO_PORTAL_ANSWER_SECONDS=3")});
        QVERIFY(waitForPermissionDialog());
        QVERIFY(host.waitForExit(15000));
        QCOMPARE(host.exitCode(), 1);
        QVERIFY2(clock.elapsed() < 12000, qPrintable(QString::number(clock.elapsed())));
        const QStringList failed = host.lines().filter(QStringLiteral("Screenshot capture failed"));
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.first().contains(QStringLiteral("answer")), qPrintable(failed.first()));
        // The question stays on GNOME's screen: answer it for the next case.
        QVERIFY(m_gnome->input({QStringLiteral("key:Escape")}));
    }

    void allowingCaptures()
    {
        QVERIFY(m_gnome->setScreenshotPermission(QString()));
        WatchedProcess host;
        const QString file = output(QStringLiteral("allowed"));
        startCapture(host, file);
        QVERIFY(waitForPermissionDialog());
        // The dialog is centred on the 1920x1080 monitor, Deny left (and focused), Allow right.
        QVERIFY(m_gnome->input({pointerAt(1080, 636), QStringLiteral("wait:60"), QStringLiteral("down"), QStringLiteral("up")}));
        QImage expected(200, 150, QImage::Format_RGB32);
        expected.fill(kBackground);
        const QString problem = dragAndExpect(host, file, expected);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        // GNOME keeps the Allow where the application looks after a restart (the permission store's
        // entry for every application outside a sandbox), so onboarding does not ask again.
        QByteArray stored;
        QCOMPARE(m_gnome->run({QStringLiteral("gdbus"), QStringLiteral("call"), QStringLiteral("--session"),
                               QStringLiteral("--dest"), QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                               QStringLiteral("--object-path"), QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
                               QStringLiteral("--method"), QStringLiteral("org.freedesktop.impl.portal.PermissionStore.Lookup"),
                               QStringLiteral("screenshot"), QStringLiteral("screenshot")},
                              &stored),
                 0);
        QVERIFY2(stored.contains("{'': ['yes']}"), stored.constData());
    }

    void captureIsTheScreenNeverTheOverlay_data()
    {
        QTest::addColumn<bool>("fullScreenWindow");
        QTest::addRow("over the desktop") << false;
        QTest::addRow("over a full-screen window") << true;
    }

    void captureIsTheScreenNeverTheOverlay()
    {
        QFETCH(bool, fullScreenWindow);
        QVERIFY(m_gnome->setScreenshotPermission(QStringLiteral("yes")));
        QImage expected(200, 150, QImage::Format_RGB32);
        expected.fill(kBackground);
        WatchedProcess pattern;
        if (fullScreenWindow) {
            m_gnome->start(pattern.process(), {kPatternHost});
            QVERIFY2(!pattern.waitForLine(QStringLiteral("shown"), 20000).isEmpty(), qPrintable(pattern.lines().join(u'\n')));
            // On screen, full screen, drawn: the shell itself sees the pattern where the drag goes.
            QVERIFY(QTest::qWaitFor([&] {
                const QImage desktop = m_gnome->shellScreenshot();
                return !desktop.isNull() && desktop.pixel(400, 300) == PatternWindow::patternPixel(400, 300)
                    && desktop.pixel(300, 200) == PatternWindow::patternPixel(300, 200);
            }, 10000));
            expected = PatternWindow::patternImage(QSize(1920, 1080)).copy(300, 200, 200, 150).convertToFormat(QImage::Format_RGB32);
        }
        WatchedProcess host;
        const QString file = output(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        startCapture(host, file);
        const QString problem = dragAndExpect(host, file, expected);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void customShortcutRunsTheCaptureCommand()
    {
        // GNOME 43 has no GlobalShortcuts portal: the user makes a custom shortcut that runs
        // `kavelo capture` (Settings → Keyboard → Custom Shortcuts; the session made one). Its
        // first press starts the application, the next reaches the running one; Esc ends each.
        if (!QFile::exists(kKavelo))
            QSKIP("the kavelo application was not built");
        QVERIFY(m_gnome->setScreenshotPermission(QStringLiteral("yes")));
        for (int press = 1; press <= 2; ++press) {
            QVERIFY(m_gnome->input({QStringLiteral("key:super+shift+s")}));
            QVERIFY2(QTest::qWaitFor([&] {
                return !m_gnome->windowTitles().filter(kOverlayTitle).isEmpty();
            }, 20000), qPrintable(QStringLiteral("no overlay after press %1").arg(press)));
            // Esc goes to the overlay once it has the keyboard, which a busy machine can delay.
            QVERIFY2(QTest::qWaitFor([&] { return m_gnome->focusedWindowTitle().contains(kOverlayTitle); }, 10000),
                     qPrintable(QStringLiteral("the overlay of press %1 never took the keyboard; focus: %2")
                                    .arg(press).arg(m_gnome->focusedWindowTitle())));
            QVERIFY(m_gnome->input({QStringLiteral("key:Escape")}));
            QVERIFY2(QTest::qWaitFor([&] { return m_gnome->windowTitles().filter(kOverlayTitle).isEmpty(); }, 10000),
                     qPrintable(QStringLiteral("Esc left the overlay of press %1 open").arg(press)));
        }
    }
};

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    GnomeCaptureRoadTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_capture_road_gnome.moc"
