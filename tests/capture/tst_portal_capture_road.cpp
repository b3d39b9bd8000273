// The capture road as a Wayland desktop runs it, in separate processes: the host forced onto the
// portal mechanisms (KAVELO_CAPTURE_PLATFORM=portal) over two monitors, a fake xdg-desktop-portal
// on a private bus, the overlays still on Xvfb. (The device pixel ratio is tst_portal_capture's:
// Qt's own scaling on xcb keeps each monitor's origin in device pixels, leaving a gap in the
// desktop's point space that no Wayland compositor has.) The GlobalShortcuts
// portal's Activated signal opens the overlays, a drag ends in the Screenshot portal's image cropped
// to the selection, and a portal that refuses or cancels ends one capture without ending the road.
#include "capture/FakePortalSession.h"
#include "capture/PatternWindow.h"
#include "capture/XvfbSession.h"
#include "support/WatchedProcess.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace kavelo::test;

namespace {

const QString kHost = QStringLiteral(KAVELO_BINARY_DIR "/tests/capture/kavelo_capture_host");

// One kavelo_capture_host on the portal mechanisms, whose output lines the test reads as they come.
class PortalHost : public WatchedProcess
{
public:
    explicit PortalHost(const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KAVELO_CAPTURE_PLATFORM"), QStringLiteral("portal"));
        environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP")); // the guide texts name no desktop
        process().setProcessEnvironment(environment);
        process().start(kHost, arguments);
    }
};

// A drag between two points of the X screen (device pixels).
void drag(int x1, int y1, int x2, int y2)
{
    QCOMPARE(xdotool({QStringLiteral("mousemove"), QString::number(x1), QString::number(y1),
                      QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                      QString::number(x2), QString::number(y2), QStringLiteral("mouseup"),
                      QStringLiteral("1")}),
             0);
}

} // namespace

class PortalCaptureRoadTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QImage m_desktop;
    QString m_desktopFile;

    // Presses the shortcut on the desktop's side and waits for the overlays.
    static bool press(FakePortalProcess &portal, PortalHost &host)
    {
        return portal.command(QStringLiteral("activate captureScreenshot"))
            && !host.waitForLine(QStringLiteral("overlays-shown")).isEmpty();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::exists(kHost));
        // The portal's image: both monitors of the X screen, in device pixels.
        m_desktop = PatternWindow::patternImage(QSize(3200, 1080)).convertToFormat(QImage::Format_RGB32);
        m_desktopFile = m_dir.filePath(QStringLiteral("desktop.png"));
        QVERIFY(m_desktop.save(m_desktopFile));
    }

    void shortcutPressesRunTheRoad()
    {
        FakePortalProcess portal;
        QVERIFY(portal.isReady());
        PortalHost host({QStringLiteral("listen"), m_dir.path()});
        QVERIFY2(!host.waitForLine(QStringLiteral("listening")).isEmpty(), qPrintable(host.lines().join(u'\n')));
        QVERIFY(portal.waitForEvent(QStringLiteral("bind ")).endsWith(QStringLiteral(" captureScreenshot SHIFT+LOGO+s")));

        // On the right-hand monitor, which starts at 1920.
        QVERIFY(portal.command(QStringLiteral("screenshot success ") + m_desktopFile));
        QVERIFY(press(portal, host));
        drag(2000, 100, 2400, 300);
        const QString captured = host.waitForLine(QStringLiteral("captured "));
        QVERIFY2(!captured.isEmpty(), qPrintable(host.lines().join(u'\n')));
        QCOMPARE(captured.section(u' ', 2), QStringLiteral("400x200"));
        QCOMPARE(portal.waitForEvent(QStringLiteral("screenshot ")).section(u' ', 2),
                 QStringLiteral("interactive=false modal=false"));
        QCOMPARE(QImage(captured.section(u' ', 1, 1)).convertToFormat(QImage::Format_RGB32),
                 m_desktop.copy(2000, 100, 400, 200));

        // The portal refuses: one failure line before any overlay appears, and the next press works.
        QVERIFY(portal.command(QStringLiteral("screenshot fail")));
        QVERIFY(portal.command(QStringLiteral("activate captureScreenshot")));
        QCOMPARE(host.waitForLine(QStringLiteral("Screenshot capture failed: ")),
                 QStringLiteral("Screenshot capture failed: The Screenshot portal refused the screenshot "
                                "(the desktop may not allow Kavelo to take screenshots)."));

        // The user dismisses the desktop's dialog: as quiet as Esc, and no overlay either.
        QVERIFY(portal.command(QStringLiteral("screenshot cancel")));
        QVERIFY(portal.command(QStringLiteral("activate captureScreenshot")));
        QVERIFY(!host.waitForLine(QStringLiteral("cancelled")).isEmpty());
        QVERIFY(host.lines().filter(QStringLiteral("overlays-shown")).size() == 1);

        // The picture is taken before the overlays appear (so they can never be in it): Esc in
        // them asks nothing more of the portal.
        QVERIFY(portal.command(QStringLiteral("screenshot success ") + m_desktopFile));
        QVERIFY(press(portal, host));
        QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
        QVERIFY(!host.waitForLine(QStringLiteral("cancelled")).isEmpty());
        const int screenshotCalls = portal.events().filter(QRegularExpression(QStringLiteral("^screenshot /"))).size();
        QCOMPARE(screenshotCalls, 4);

        QVERIFY(press(portal, host));
        drag(100, 100, 300, 300);
        const QString again = host.waitForLine(QStringLiteral("captured "));
        QVERIFY2(!again.isEmpty(), qPrintable(host.lines().join(u'\n')));
        QCOMPARE(QImage(again.section(u' ', 1, 1)).convertToFormat(QImage::Format_RGB32),
                 m_desktop.copy(100, 100, 200, 200));
        QVERIFY(!host.lines().contains(QStringLiteral("dropped")));
    }

    void withoutGlobalShortcutsTheUserBindsTheCommand()
    {
        FakePortalProcess portal({QStringLiteral("--no-global-shortcuts")});
        QVERIFY(portal.isReady());
        {
            PortalHost host({QStringLiteral("listen"), m_dir.path()});
            QCOMPARE(host.waitForLine(QStringLiteral("Global shortcut ")),
                     QStringLiteral("Global shortcut Super+Shift+S is unavailable: the desktop offers no "
                                    "GlobalShortcuts portal. This desktop does not let applications set a global "
                                    "shortcut. Bind the command kavelo capture to Super+Shift+S in the desktop's "
                                    "keyboard settings."));
            QTest::qWait(200);
            QVERIFY(host.isRunning());
        }
        // What the desktop's own binding runs: the one-shot command, through the Screenshot portal.
        QVERIFY(portal.command(QStringLiteral("screenshot success ") + m_desktopFile));
        const QString file = m_dir.filePath(QStringLiteral("bound.png"));
        PortalHost host({QStringLiteral("capture"), QStringLiteral("--output"), file});
        QVERIFY(!host.waitForLine(QStringLiteral("overlays-shown")).isEmpty());
        drag(700, 650, 500, 400);
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(QImage(file).convertToFormat(QImage::Format_RGB32), m_desktop.copy(500, 400, 200, 250));
    }
};

int main(int argc, char **argv)
{
    isolateUserFolders();
    PrivateSessionBus bus;
    if (!bus.isRunning()) {
        qWarning("no private session bus: %s", qPrintable(bus.error()));
        return 1;
    }
    XvfbSession xvfb(XvfbSession::Layout::twoMonitors);
    if (!xvfb.isRunning()) {
        qWarning("Xvfb did not start: %s", qPrintable(xvfb.error()));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    PortalCaptureRoadTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portal_capture_road.moc"
