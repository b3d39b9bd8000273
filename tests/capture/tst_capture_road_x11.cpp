// The capture road end to end in separate processes, as a user meets it: the hot key opens the
// overlays, a drag writes a PNG, the one-shot `capture --output FILE` command, and what happens to
// presses during a pick, cancellations, a taken key and unusable output paths.
#include "capture/PatternWindow.h"
#include "capture/XvfbSession.h"
#include "support/WatchedProcess.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace kavelo::test;

namespace {

// The path is fixed at build time; initTestCase checks that the file exists so a missing helper
// fails once, up front, instead of as a wait timeout in every test.
const QString kHost = QStringLiteral(KAVELO_BINARY_DIR "/tests/capture/kavelo_capture_host");

// One host process whose output lines the test reads as they come.
class Host : public WatchedProcess
{
public:
    // The process is only started here, not waited for. The arguments choose the mode: "listen
    // DIR" answers the hot key repeatedly, while "capture --output FILE" runs a single pick and
    // exits. Each test then reads the output lines it expects.
    explicit Host(const QStringList &arguments) { process().start(kHost, arguments); }
};

// QCOMPARE inside a helper only returns from the helper. The calling test is marked failed but
// keeps running, so a failed key press usually shows up next as a missing host line.
void key(const QString &combination)
{
    QCOMPARE(xdotool({QStringLiteral("key"), combination}), 0);
}

// One xdotool call chains the move, the button-1 press, the second move and the release, so the
// host sees a single continuous drag from (x1, y1) to (x2, y2) in root coordinates.
void drag(int x1, int y1, int x2, int y2)
{
    QCOMPARE(xdotool({QStringLiteral("mousemove"), QString::number(x1), QString::number(y1),
                      QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                      QString::number(x2), QString::number(y2), QStringLiteral("mouseup"),
                      QStringLiteral("1")}),
             0);
}

// The expected pixels are the pattern drawn at the left screen's size and cropped to the
// selection. This only matches because initTestCase checks that the pattern window sits on (0, 0,
// 1920, 1080). For example, a drag from 100,200 to 420,380 is QRect(100, 200, 320, 180).
QImage expectedPattern(const QRect &onLeftScreen)
{
    return PatternWindow::patternImage(QSize(1920, 1080)).copy(onLeftScreen);
}

} // namespace

class CaptureRoadX11Test : public QObject
{
    Q_OBJECT

private:
    // The pattern window lives for the whole test case, so every capture of the left screen reads
    // known pixels.
    std::unique_ptr<PatternWindow> m_pattern;
    // One directory serves every test: listen mode writes its captures here, and the one-shot
    // tests put their named output files here.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::exists(kHost));
        // The cross-screen drags to x 2000 rely on a second screen next to the first, which the
        // twoMonitors layout in KAVELO_XVFB_TEST_MAIN provides.
        QCOMPARE(QGuiApplication::screens().size(), 2);
        m_pattern = std::make_unique<PatternWindow>(QGuiApplication::screens().constFirst());
        QCOMPARE(m_pattern->screen()->geometry(), QRect(0, 0, 1920, 1080));
        m_pattern->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pattern.get()));
        // A short pause after exposure, before any host process reads the screen.
        QTest::qWait(100);
    }

    void hotKeyRunsTheRoad()
    {
        Host host({QStringLiteral("listen"), m_dir.path()});
        // An empty result counts as the line never arriving; the tests check the returned line,
        // not a boolean.
        QVERIFY(!host.waitForLine(QStringLiteral("listening")).isEmpty());

        key(QStringLiteral("super+shift+s"));
        QVERIFY(!host.waitForLine(QStringLiteral("overlays-shown")).isEmpty());
        // A second press during the pick opens nothing.
        key(QStringLiteral("super+shift+s"));
        // Here the line must not appear, so a short 300 ms wait is used instead of the default
        // timeout.
        QVERIFY(host.waitForLine(QStringLiteral("overlays-shown"), 300).isEmpty());
        // Esc cancels silently; the next press works.
        key(QStringLiteral("Escape"));
        QVERIFY(!host.waitForLine(QStringLiteral("cancelled")).isEmpty());

        key(QStringLiteral("super+shift+s"));
        QVERIFY(!host.waitForLine(QStringLiteral("overlays-shown")).isEmpty());
        drag(100, 200, 420, 380);
        const QString captured = host.waitForLine(QStringLiteral("captured "));
        QVERIFY2(!captured.isEmpty(), qPrintable(host.lines().join(u'\n')));
        // The line reads "captured <path>", and its second space-separated field is the PNG that
        // was written.
        const QString file = captured.split(u' ').at(1);
        // Both sides are converted to RGB32 so the pixels, not the file's stored format, are
        // compared.
        QCOMPARE(QImage(file).convertToFormat(QImage::Format_RGB32),
                 expectedPattern(QRect(100, 200, 320, 180)));

        // Most of a screen: the capture reads the frozen still in place instead of copying it.
        key(QStringLiteral("super+shift+s"));
        QVERIFY(!host.waitForLine(QStringLiteral("overlays-shown")).isEmpty());
        // A 1860x1030 selection covers most of the 1920x1080 screen, which exercises the
        // larger-capture case.
        drag(30, 20, 1890, 1050);
        const QString large = host.waitForLine(QStringLiteral("captured "));
        QVERIFY2(!large.isEmpty(), qPrintable(host.lines().join(u'\n')));
        QCOMPARE(QImage(large.split(u' ').at(1)).convertToFormat(QImage::Format_RGB32),
                 expectedPattern(QRect(30, 20, 1860, 1030)));

        // A drag from one screen into the other ends with an error that says so, and the road goes on.
        key(QStringLiteral("super+shift+s"));
        QVERIFY(!host.waitForLine(QStringLiteral("overlays-shown")).isEmpty());
        // The drag starts at x 1800 on the left screen and ends at x 2000, past its right edge at
        // 1920.
        drag(1800, 300, 2000, 500);
        QCOMPARE(host.waitForLine(QStringLiteral("Screenshot capture failed: ")),
                 QStringLiteral("Screenshot capture failed: The selection spans more than one screen. "
                                "Select an area on a single screen."));
        // After the error, the hot key opens the overlays again; Esc then leaves the host idle
        // before the test ends.
        key(QStringLiteral("super+shift+s"));
        QVERIFY(!host.waitForLine(QStringLiteral("overlays-shown")).isEmpty());
        key(QStringLiteral("Escape"));
        QVERIFY(!host.waitForLine(QStringLiteral("cancelled")).isEmpty());
    }

    void takenKeyIsReportedAndTheHostKeepsRunning()
    {
        Host first({QStringLiteral("listen"), m_dir.path()});
        QVERIFY(!first.waitForLine(QStringLiteral("listening")).isEmpty());
        // The second listener starts while the first still holds Super+Shift+S with the same
        // settings folder.
        Host second({QStringLiteral("listen"), m_dir.path()});
        const QString line = second.waitForLine(QStringLiteral("Global shortcut "));
        QCOMPARE(line, QStringLiteral("Global shortcut Super+Shift+S is unavailable: another application "
                                      "has already taken it. Record another one in Kavelo's settings, or "
                                      "bind `kavelo capture` in the desktop's keyboard settings."));
        // The pause gives the host time to exit if the failed grab were fatal before isRunning is
        // checked.
        QTest::qWait(200);
        QVERIFY(second.isRunning());
    }

    void oneShotCommandWritesThePng()
    {
        const QString file = m_dir.filePath(QStringLiteral("one-shot.png"));
        // One-shot mode shows the overlays at once, without a hot key press.
        Host host({QStringLiteral("capture"), QStringLiteral("--output"), file});
        QVERIFY(!host.waitForLine(QStringLiteral("overlays-shown")).isEmpty());
        // The drag runs from bottom-right to top-left, and the result is still QRect(500, 400,
        // 200, 250), so the direction does not matter.
        drag(700, 650, 500, 400);
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(QImage(file).convertToFormat(QImage::Format_RGB32),
                 expectedPattern(QRect(500, 400, 200, 250)));
    }

    void oneShotCommandWritesNothingWhenCancelled_data()
    {
        QTest::addColumn<QStringList>("gesture");
        QTest::addRow("Esc") << QStringList{QStringLiteral("key"), QStringLiteral("Escape")};
        // A click without movement selects nothing.
        QTest::addRow("click") << QStringList{QStringLiteral("mousemove"), QStringLiteral("300"),
                                              QStringLiteral("300"), QStringLiteral("click"),
                                              QStringLiteral("1")};
        // A drag only 4 pixels wide cancels as well, even though it is 200 pixels tall.
        QTest::addRow("4x200 drag") << QStringList{
            QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("300"),
            QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
            QStringLiteral("304"), QStringLiteral("500"), QStringLiteral("mouseup"), QStringLiteral("1")};
    }

    void oneShotCommandWritesNothingWhenCancelled()
    {
        QFETCH(QStringList, gesture);
        const QString file = m_dir.filePath(QStringLiteral("cancelled.png"));
        Host host({QStringLiteral("capture"), QStringLiteral("--output"), file});
        QVERIFY(!host.waitForLine(QStringLiteral("overlays-shown")).isEmpty());
        QCOMPARE(xdotool(gesture), 0);
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 1);
        // A cancel prints nothing after "overlays-shown".
        QCOMPARE(host.lines(), QStringList{QStringLiteral("overlays-shown")}); // silent
        QVERIFY(!QFile::exists(file));
    }

    void oneShotCommandRefusesAnUnwritablePathBeforePicking()
    {
        const QString file = m_dir.filePath(QStringLiteral("no/such/folder/shot.png"));
        Host host({QStringLiteral("capture"), QStringLiteral("--output"), file});
        // The path is refused before any overlay appears, so the error is the only output line.
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 1);
        QCOMPARE(host.lines(), QStringList{QStringLiteral("Cannot write %1: its folder does not exist.").arg(file)});
    }

    void oneShotCommandKeepsAnExistingFileOnCancel()
    {
        const QString file = m_dir.filePath(QStringLiteral("existing.png"));
        // A file with known non-PNG content, so any overwrite or truncation would show.
        QFile existing(file);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep me");
        existing.close();
        Host host({QStringLiteral("capture"), QStringLiteral("--output"), file});
        QVERIFY(!host.waitForLine(QStringLiteral("overlays-shown")).isEmpty());
        drag(1800, 300, 2000, 500); // crosses onto the other screen
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 1);
        QCOMPARE(host.lines().last(),
                 QStringLiteral("Screenshot capture failed: The selection spans more than one screen. "
                                "Select an area on a single screen."));
        // The file was closed after writing, so it can be reopened to check that the failed
        // capture left "keep me" in place.
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("keep me"));
    }
};

// The macro supplies main() and runs the test under the two-monitor Xvfb layout.
KAVELO_XVFB_TEST_MAIN(CaptureRoadX11Test, kavelo::test::XvfbSession::Layout::twoMonitors)

#include "tst_capture_road_x11.moc"
