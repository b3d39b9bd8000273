// The capture road on KDE Plasma 5.27: KWin with kglobalaccel, xdg-desktop-portal and its KDE back
// end, the application as a native Wayland client, xdotool on the X server KWin is nested in as
// the user's hands. The global shortcut goes through the real GlobalShortcuts portal and is fired
// through kglobalaccel and by the key itself, before and after the application restarts; the panel
// opens beside the selection (KWin offers the layer shell); the capture is the screen's pixels.
// KWin takes screenshots only with OpenGL, which needs a GPU: the session serves the Screenshot
// portal from the X server's picture of KWin's output instead (see kde-session).
//
// ~25 s: KWin and the portals start in a few seconds, one desktop serves every case.
#include "capture/PanelCards.h"
#include "capture/PatternWindow.h"
#include "capture/wayland/KdeSession.h"
#include "support/WatchedProcess.h"

#include <QFile>
#include <QGuiApplication>
#include <QTcpServer>
#include <QTest>

using namespace kavelo::test;

namespace {

const QString kHost = QStringLiteral(KAVELO_BINARY_DIR "/tests/capture/kavelo_capture_host");
const QString kPatternHost = QStringLiteral(KAVELO_BINARY_DIR "/tests/capture/kavelo_pattern_window");
const QString kKavelo = QStringLiteral(KAVELO_BINARY_DIR "/src/app/kavelo");
const QString kShortcut = QStringLiteral("captureScreenshot");
// Meta+Shift+S, the default, as kglobalaccel keeps it (a Qt key code with its modifiers).
const int kDefaultKey = int(Qt::MetaModifier | Qt::ShiftModifier) | Qt::Key_S;
const QSize kOutput(1280, 800);

// Whether two pictures have the same pixels (whatever colour space a file named).
bool samePixels(const QImage &seen, const QImage &expected)
{
    if (seen.size() != expected.size())
        return false;
    const QImage a = seen.convertToFormat(QImage::Format_RGB32), b = expected.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if ((p[x] & 0xffffff) != (q[x] & 0xffffff))
                return false;
        }
    }
    return true;
}

// Where `seen` differs from `expected`, for failure messages.
QString difference(const QImage &seen, const QImage &expected)
{
    if (seen.size() != expected.size())
        return QStringLiteral("%1x%2 instead of %3x%4").arg(seen.width()).arg(seen.height()).arg(expected.width()).arg(expected.height());
    int count = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < seen.height(); ++y) {
        for (int x = 0; x < seen.width(); ++x) {
            if (seen.pixel(x, y) != expected.pixel(x, y)) {
                if (count++ == 0)
                    first = QPoint(x, y);
            }
        }
    }
    if (count == 0)
        return QStringLiteral("no difference");
    return QStringLiteral("%1 pixels differ, the first at %2,%3: %4 instead of %5").arg(count).arg(first.x()).arg(first.y())
        .arg(seen.pixel(first), 0, 16).arg(expected.pixel(first), 0, 16);
}

QStringList dragArguments(QPoint from, QPoint to)
{
    const QPoint middle = (from + to) / 2;
    auto move = [](QPoint at) { return QStringList{QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}; };
    const QStringList pause{QStringLiteral("sleep"), QStringLiteral("0.06")};
    return move(from) + pause + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} + pause + move(middle)
        + move(to) + pause + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};
}

} // namespace

class KdeCaptureRoadTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<KdeSession> m_kde;
    QImage m_pattern;
    WatchedProcess m_patternWindow;
    std::unique_ptr<WatchedProcess> m_app;
    // Stands for the backend: takes connections and never answers, so that the panel shows no
    // error row while the test looks at it.
    QTcpServer m_silentBackend;

    // The capture overlay is on screen: the whole output shows the frozen picture dimmed.
    bool overlayShown()
    {
        const QImage screen = m_kde->screen();
        if (screen.size() != m_pattern.size())
            return false;
        for (const QPoint at : {QPoint(40, 40), QPoint(1200, 60), QPoint(640, 700), QPoint(1100, 760)}) {
            const QRgb seen = screen.pixel(at), shown = m_pattern.pixel(at);
            // 20 % black over the picture; only where the picture is not black already.
            if (qGray(shown) > 40 && qGray(seen) > qGray(shown) * 0.9)
                return false;
        }
        return true;
    }
    bool waitForOverlay() { return QTest::qWaitFor([&] { return overlayShown(); }, 20000); }
    bool waitForDesktop() { return QTest::qWaitFor([&] { return samePixels(m_kde->screen(), m_pattern); }, 10000); }

    void startApplication()
    {
        m_app = std::make_unique<WatchedProcess>();
        m_kde->start(m_app->process(), {kKavelo},
                     {QStringLiteral("KAVELO_BACKEND_URL=http://127.0.0.1:%1").arg(m_silentBackend.serverPort())});
    }
    // The application's shortcut as kglobalaccel holds it; empty until it is registered.
    QList<QList<int>> registeredKeys() { return m_kde->globalShortcutKeys(kShortcut); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::exists(kHost));
        QVERIFY(QFile::exists(kPatternHost));
        QVERIFY(m_silentBackend.listen(QHostAddress::LocalHost, 0));
        m_kde = std::make_unique<KdeSession>();
        if (m_kde->lacksSomething())
            QSKIP(qPrintable(QStringLiteral("no KDE road on this machine: ") + m_kde->problem()));
        QVERIFY2(m_kde->problem().isEmpty(), qPrintable(m_kde->problem()));
        // Onboarding done; KWallet off (its first-use wizard would cover the desktop: a real Plasma
        // session has set it up long before).
        QVERIFY(m_kde->run({QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("mkdir -p \"$HOME/.config/kavelo\""
                                           " && printf '[General]\\nis-onboarding-completed=true\\n' > \"$HOME/.config/kavelo/kavelo.ini\""
                                           " && printf '[Wallet]\\nEnabled=false\\nFirst Use=false\\n' > \"$HOME/.config/kwalletrc\"")}) == 0);
        // Without Plasma's shell the desktop is black: a full-screen pattern stands for it.
        m_pattern = PatternWindow::patternImage(kOutput).convertToFormat(QImage::Format_RGB32);
        m_kde->start(m_patternWindow.process(), {kPatternHost});
        QVERIFY2(!m_patternWindow.waitForLine(QStringLiteral("shown"), 20000).isEmpty(), qPrintable(m_patternWindow.lines().join(u'\n')));
        QVERIFY2(waitForDesktop(), qPrintable(QStringLiteral("KWin does not show the pattern window: ") + difference(m_kde->screen(), m_pattern)));
    }

    void captureIsTheScreensPixels()
    {
        WatchedProcess host;
        const QString file = m_kde->folder() + QStringLiteral("/capture.png");
        m_kde->start(host.process(), {kHost, QStringLiteral("capture"), QStringLiteral("--output"), file});
        QVERIFY2(!host.waitForLine(QStringLiteral("overlays-shown"), 20000).isEmpty(), qPrintable(host.lines().join(u'\n')));
        QVERIFY2(waitForOverlay(), "the overlay never showed the dimmed picture");
        // A busy machine may let the first drag reach an overlay that is not listening yet (it
        // then stays open): drag again, a few times at most.
        for (int attempt = 0; attempt < 3 && host.process().state() != QProcess::NotRunning; ++attempt) {
            QTest::qWait(300);
            QVERIFY(m_kde->xdotool(dragArguments({300, 200}, {500, 350})));
            (void)host.waitForExit(5000);
        }
        QVERIFY2(host.waitForExit(10000), qPrintable(host.lines().join(u'\n')));
        QCOMPARE(host.exitCode(), 0);
        const QImage captured(file), expected = m_pattern.copy(300, 200, 200, 150);
        QVERIFY2(samePixels(captured, expected), qPrintable(difference(captured, expected)));
        QVERIFY(waitForDesktop());
    }

    void portalShortcutOpensTheOverlay()
    {
        if (!QFile::exists(kKavelo))
            QSKIP("the kavelo application was not built");
        startApplication();
        // Registered through the GlobalShortcuts portal with the default key, in one component.
        QVERIFY2(QTest::qWaitFor([&] { return !registeredKeys().isEmpty(); }, 20000), qPrintable(m_app->lines().join(u'\n')));
        QCOMPARE(registeredKeys(), QList<QList<int>>{{kDefaultKey}});

        // Fired through kglobalaccel, as the desktop does on the key.
        QVERIFY(m_kde->invokeGlobalShortcut(kShortcut));
        QVERIFY2(waitForOverlay(), qPrintable(m_app->lines().join(u'\n')));
        QTest::qWait(300);
        QVERIFY(m_kde->xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY2(waitForDesktop(), "Esc left the overlay open");

        // And by the key itself, which KWin hands to kglobalaccel.
        QVERIFY(m_kde->xdotool({QStringLiteral("key"), QStringLiteral("super+shift+s")}));
        QVERIFY2(waitForOverlay(), "no overlay after Super+Shift+S");
        QTest::qWait(300);
        QVERIFY(m_kde->xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY2(waitForDesktop(), "Esc left the overlay open");
    }

    void panelOpensBesideTheSelection()
    {
        // KWin offers the layer shell: the panel is a layer surface at the place its presenter
        // computes, centred under the selection as on X11 (not where KWin would put a window).
        if (!m_app)
            QSKIP("needs the application the test before started");
        const QPoint from(400, 250), to(700, 450);
        QVERIFY(m_kde->invokeGlobalShortcut(kShortcut));
        QVERIFY(waitForOverlay());
        QTest::qWait(300);
        QVERIFY(m_kde->xdotool(dragArguments(from, to)));
        const QRect cards = settledCards([&] { return m_kde->screen(); }, m_pattern);
        QVERIFY2(!cards.isEmpty(), "no panel on the desktop");
        const QRect selection(from, to);
        const QString both = QStringLiteral("cards %1,%2 %3x%4; selection %5,%6 %7x%8")
                                 .arg(cards.x()).arg(cards.y()).arg(cards.width()).arg(cards.height())
                                 .arg(selection.x()).arg(selection.y()).arg(selection.width()).arg(selection.height());
        qInfo("%s", qPrintable(both));
        // Centred on the selection across (within the shadow's few pixels), and over it.
        QVERIFY2(qAbs(cards.center().x() - selection.center().x()) <= 5, qPrintable(both));
        QVERIFY2(cards.intersects(selection), qPrintable(both));
        // Esc closes it, as on X11.
        QVERIFY(m_kde->xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY2(waitForDesktop(), "Esc left the panel open");
    }

    void shortcutSurvivesARestart()
    {
        // The portal names the registration after the session token: the same token on every
        // launch finds the key the first launch registered, and kglobalaccel holds one component.
        if (!m_app)
            QSKIP("needs the application the test before started");
        m_app.reset();
        startApplication();
        // The key stays registered meanwhile: fire it until the new instance answers (its portal
        // session takes a moment), a few times at most.
        bool shown = false;
        for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
            QTest::qWait(1000);
            QVERIFY(m_kde->invokeGlobalShortcut(kShortcut));
            shown = QTest::qWaitFor([&] { return overlayShown(); }, 4000);
        }
        QVERIFY2(shown, qPrintable(m_app->lines().join(u'\n')));
        QCOMPARE(registeredKeys(), QList<QList<int>>{{kDefaultKey}});
        QTest::qWait(300);
        QVERIFY(m_kde->xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY(waitForDesktop());
        QVERIFY(m_kde->xdotool({QStringLiteral("key"), QStringLiteral("super+shift+s")}));
        QVERIFY2(waitForOverlay(), "no overlay after Super+Shift+S in the restarted application");
        QTest::qWait(300);
        QVERIFY(m_kde->xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY(waitForDesktop());
    }

    void cleanupTestCase()
    {
        m_app.reset();
    }
};

int main(int argc, char **argv)
{
    // The test itself only makes the pattern; everything it checks runs inside the KDE session.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    KdeCaptureRoadTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_capture_road_kde.moc"
