// The capture road on a real Wayland desktop: headless sway with PipeWire, xdg-desktop-portal and
// its wlr back end, the application as a native Wayland client (no platform forced), a virtual
// pointer and wtype as the user's hands. The desktop's background is a known pattern, so a capture
// must equal the pattern's pixels exactly: no overlay, no dimming, no cursor, no offset.
#include "capture/PanelCards.h"
#include "capture/PatternWindow.h"
#include "capture/XvfbSession.h"
#include "capture/wayland/SwaySession.h"
#include "support/WatchedProcess.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

using namespace kavelo::test;

namespace {

const QString kHost = QStringLiteral(KAVELO_BINARY_DIR "/tests/capture/kavelo_capture_host");
const QString kKavelo = QStringLiteral(KAVELO_BINARY_DIR "/src/app/kavelo");
const QString kOverlayTitle = QStringLiteral("Kavelo capture overlay");
const QSize kOutput(1920, 1080);

} // namespace

class SwayCaptureRoadTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SwaySession> m_sway;
    QImage m_pattern;
    // Stands for the backend: takes connections and never answers, so that the panel shows no
    // error row while the test looks at it (a row would change the panel's height).
    QTcpServer m_silentBackend;

    QString backendAddress() const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_silentBackend.serverPort());
    }
    QString config() const
    {
        return QStringLiteral("output HEADLESS-1 resolution 1920x1080 position 0 0 bg %1 center\n"
                              "default_border none\n"
                              "bindsym Mod4+Shift+s exec env KAVELO_BACKEND_URL=%3 %2 capture\n")
            .arg(patternFile(), kKavelo, backendAddress());
    }
    // The size of the desktop all outputs make, as the virtual pointer measures it.
    QSize layoutExtent()
    {
        QByteArray json;
        m_sway->run({QStringLiteral("swaymsg"), QStringLiteral("-t"), QStringLiteral("get_outputs"), QStringLiteral("-r")}, &json);
        QRect layout;
        for (const QJsonValue &output : QJsonDocument::fromJson(json).array()) {
            const QJsonObject rect = output[QStringLiteral("rect")].toObject();
            layout |= QRect(rect[QStringLiteral("x")].toInt(), rect[QStringLiteral("y")].toInt(),
                            rect[QStringLiteral("width")].toInt(), rect[QStringLiteral("height")].toInt());
        }
        return QSize(layout.right() + 1, layout.bottom() + 1);
    }
    // Onboarding done, so that its window never covers the desktop the test reads.
    static QByteArray settingsWithOnboardingDone()
    {
        return "[General]\nis-onboarding-completed=true\n";
    }
    static QString patternFile()
    {
        static QTemporaryDir dir;
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther);
        return dir.filePath(QStringLiteral("pattern.png"));
    }

    // Waits for one overlay window per screen, all visible in sway's tree, one of them focused.
    bool waitForOverlays(int count)
    {
        return QTest::qWaitFor([&] {
            return m_sway->windowsNamed(kOverlayTitle).size() == count && m_sway->focusedWindowName() == kOverlayTitle;
        }, 10000);
    }

    // Starts the one-shot command, waits for its overlays and lets the compositor settle.
    bool startCapture(WatchedProcess &host, const QString &file, int screens = 1)
    {
        m_sway->start(host.process(), {kHost, QStringLiteral("capture"), QStringLiteral("--output"), file});
        if (host.waitForLine(QStringLiteral("overlays-shown")).isEmpty() || !waitForOverlays(screens))
            return false;
        QTest::qWait(400); // the overlay's first frame reaches the screen before the pointer moves
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::exists(kHost));
        m_pattern = PatternWindow::patternImage(kOutput).convertToFormat(QImage::Format_RGB32);
        QVERIFY(m_pattern.save(patternFile()));
        QVERIFY(m_silentBackend.listen(QHostAddress::LocalHost, 0));
        QFile::setPermissions(patternFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        m_sway = std::make_unique<SwaySession>(config());
        if (m_sway->lacksSomething())
            QSKIP(qPrintable(QStringLiteral("no sway road on this machine: ") + m_sway->problem()));
        QVERIFY2(m_sway->problem().isEmpty(), qPrintable(m_sway->problem()));
        QVERIFY(m_sway->run({QStringLiteral("sh"), QStringLiteral("-c"),
                             QStringLiteral("mkdir -p \"$HOME/.config/kavelo\" && printf '%1' > \"$HOME/.config/kavelo/kavelo.ini\"")
                                 .arg(QString::fromLatin1(settingsWithOnboardingDone()).replace(u'\n', QStringLiteral("\\n")))}) == 0);
    }

    void oneShotCapture_data()
    {
        QTest::addColumn<QStringList>("steps"); // pointer steps; empty: press Esc
        QTest::addColumn<QRect>("captured");    // the pattern's rectangle; empty: nothing written

        QTest::addRow("200x150 at (300, 200)") << dragSteps({300, 200}, {500, 350}) << QRect(300, 200, 200, 150);
        QTest::addRow("dragged up and to the left") << dragSteps({1810, 1000}, {1610, 850}) << QRect(1610, 850, 200, 150);
        QTest::addRow("Esc cancels") << QStringList() << QRect();
        QTest::addRow("a drag under 5 points wide cancels") << dragSteps({100, 100}, {104, 300}) << QRect();
        QTest::addRow("a plain click cancels")
            << QStringList{pointerAt(640, 480), QStringLiteral("wait:60"), QStringLiteral("down"), QStringLiteral("up")}
            << QRect();
    }

    void oneShotCapture()
    {
        QFETCH(QStringList, steps);
        QFETCH(QRect, captured);

        const QString file = m_sway->writableFolder() + QStringLiteral("/%1.png").arg(QString::fromUtf8(QTest::currentDataTag())).replace(u' ', u'-');
        WatchedProcess host;
        QVERIFY2(startCapture(host, file), qPrintable(host.lines().join(u'\n')));
        if (steps.isEmpty())
            QVERIFY(m_sway->key({QStringLiteral("-k"), QStringLiteral("Escape")}));
        else
            QVERIFY(m_sway->pointer(kOutput, steps));
        QVERIFY2(host.waitForExit(), qPrintable(host.lines().join(u'\n')));
        // Cancelling is silent; a capture prints nothing either; no overlay stays behind.
        QCOMPARE(host.lines().filter(QStringLiteral("failed")), QStringList());
        QCOMPARE(host.exitCode(), captured.isEmpty() ? 1 : 0);
        QTRY_COMPARE(m_sway->windowsNamed(kOverlayTitle), QList<QRect>());
        if (captured.isEmpty()) {
            QVERIFY(!QFile::exists(file));
            return;
        }
        QCOMPARE(QImage(file).convertToFormat(QImage::Format_RGB32), m_pattern.copy(captured));
    }

    void twoOutputs()
    {
        // A second output to the right, 1280x1024 and of one colour.
        QVERIFY(m_sway->swaymsg(QStringLiteral("create_output")));
        QVERIFY(m_sway->swaymsg(QStringLiteral("output HEADLESS-2 resolution 1280x1024 position 1920 0 bg #aa5500 solid_color")));
        const QSize layout(3200, 1080);
        QVERIFY(QTest::qWaitFor([&] {
            QByteArray outputs;
            return m_sway->run({QStringLiteral("swaymsg"), QStringLiteral("-t"), QStringLiteral("get_outputs"), QStringLiteral("-r")}, &outputs) == 0
                && outputs.contains("\"width\": 1280");
        }, 5000));
        QTest::qWait(500); // the background client paints the new output

        // A selection on the second output is cut from that output at its own place.
        {
            const QString file = m_sway->writableFolder() + QStringLiteral("/second.png");
            WatchedProcess host;
            QVERIFY2(startCapture(host, file, 2), qPrintable(host.lines().join(u'\n')));
            const QList<QRect> overlays = m_sway->windowsNamed(kOverlayTitle);
            QVERIFY(overlays.contains(QRect(0, 0, 1920, 1080)));
            QVERIFY(overlays.contains(QRect(1920, 0, 1280, 1024)));
            QVERIFY(m_sway->pointer(layout, dragSteps({2100, 900}, {2300, 1000})));
            QVERIFY2(host.waitForExit(), qPrintable(host.lines().join(u'\n')));
            QCOMPARE(host.exitCode(), 0);
            QImage expected(200, 100, QImage::Format_RGB32);
            expected.fill(QColor(0xaa, 0x55, 0x00));
            QCOMPARE(QImage(file).convertToFormat(QImage::Format_RGB32), expected);
        }
        // A drag from one output onto the other is refused with the reason, as on X11: one capture,
        // one output.
        {
            const QString file = m_sway->writableFolder() + QStringLiteral("/across.png");
            WatchedProcess host;
            QVERIFY2(startCapture(host, file, 2), qPrintable(host.lines().join(u'\n')));
            QVERIFY(m_sway->pointer(layout, dragSteps({1700, 300}, {2100, 500})));
            QVERIFY(host.waitForExit());
            QCOMPARE(host.exitCode(), 1);
            QCOMPARE(host.lines().filter(QStringLiteral("Screenshot capture failed")),
                     QStringList{QStringLiteral("Screenshot capture failed: The selection spans more than one screen. "
                                                "Select an area on a single screen.")});
            QVERIFY(!QFile::exists(file));
        }
        // And the next capture works. (An output that goes away mid-pick is the X11 picker test's:
        // sway 1.7 cannot disable a headless output.)
        {
            const QString file = m_sway->writableFolder() + QStringLiteral("/after.png");
            WatchedProcess host;
            QVERIFY2(startCapture(host, file, 2), qPrintable(host.lines().join(u'\n')));
            QVERIFY(m_sway->pointer(layout, dragSteps({300, 200}, {500, 350})));
            QVERIFY(host.waitForExit());
            QCOMPARE(host.exitCode(), 0);
            QCOMPARE(QImage(file).convertToFormat(QImage::Format_RGB32), m_pattern.copy(300, 200, 200, 150));
        }
    }

    void boundCommandOpensTheOverlayEveryTime()
    {
        // sway has no GlobalShortcuts portal: the user binds `kavelo capture` (the bindsym line of
        // the configuration above). Its first press starts the application, later ones reach the
        // running instance; Esc ends each capture, the second as well as the first. Last, because
        // the application stays (its onboarding window would be in later pictures).
        if (!QFile::exists(kKavelo))
            QSKIP("the kavelo application was not built");
        for (int press = 1; press <= 2; ++press) {
            QVERIFY(m_sway->key({QStringLiteral("-M"), QStringLiteral("logo"), QStringLiteral("-M"), QStringLiteral("shift"),
                                 QStringLiteral("s"), QStringLiteral("-m"), QStringLiteral("shift"), QStringLiteral("-m"),
                                 QStringLiteral("logo")}));
            // One overlay per output (two since the test before this one).
            QVERIFY2(QTest::qWaitFor([&] { return m_sway->windowsNamed(kOverlayTitle).size() == 2
                                                  && m_sway->focusedWindowName().startsWith(kOverlayTitle); }, 20000),
                     qPrintable(QStringLiteral("no overlay after press %1").arg(press)));
            QVERIFY(m_sway->windowsNamed(kOverlayTitle).contains(QRect(QPoint(0, 0), kOutput)));
            QTest::qWait(400);
            QVERIFY(m_sway->key({QStringLiteral("-k"), QStringLiteral("Escape")}));
            QVERIFY2(QTest::qWaitFor([&] { return m_sway->windowsNamed(kOverlayTitle).isEmpty(); }, 10000),
                     qPrintable(QStringLiteral("Esc left the overlay of press %1 open").arg(press)));
        }
    }

    void panelOpensWhereTheX11RoadPutsIt()
    {
        // A Wayland client cannot place its windows; the panel is a layer-shell surface anchored
        // at the place the X11 road gives the window. Both roads run the application as built, with
        // the same selection on the same 1920x1080 desktop, and are read back the same way.
        if (!QFile::exists(kKavelo))
            QSKIP("the kavelo application was not built");
        const QPoint from(700, 300), to(1100, 560);

        // The X11 road: its own X server, the pattern as the root window's background.
        QRect onX11;
        {
            XvfbSession xvfb(XvfbSession::Layout::oneScreen);
            QVERIFY2(xvfb.isRunning(), qPrintable(xvfb.error()));
            QProcess::execute(QStringLiteral("display"), {QStringLiteral("-window"), QStringLiteral("root"), patternFile()});
            QTemporaryDir home;
            QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".config/kavelo")) && QDir(home.path()).mkpath(QStringLiteral("run")));
            QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QFile settings(home.filePath(QStringLiteral(".config/kavelo/kavelo.ini")));
            QVERIFY(settings.open(QIODevice::WriteOnly) && settings.write(settingsWithOnboardingDone()) > 0);
            settings.close();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DISPLAY"), xvfb.display());
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            environment.insert(QStringLiteral("HOME"), home.path());
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
            environment.insert(QStringLiteral("KAVELO_BACKEND_URL"), backendAddress());
            environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
            QProcess kavelo;
            kavelo.setProcessEnvironment(environment);
            kavelo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            kavelo.start(kKavelo, {QStringLiteral("capture")});
            auto xdotool = [&](const QStringList &arguments) {
                QProcess tool;
                tool.setProcessEnvironment(environment);
                tool.start(QStringLiteral("xdotool"), arguments);
                return tool.waitForFinished(5000) && tool.exitCode() == 0;
            };
            QVERIFY2(QTest::qWaitFor([&] { return xdotool({QStringLiteral("search"), QStringLiteral("--name"), kOverlayTitle}); }, 20000),
                     "no overlay on the X11 road");
            // A busy machine may let the first drag reach an overlay that is not listening yet (it
            // then stays open): drag again, a few times at most.
            for (int attempt = 0; attempt < 3 && xdotool({QStringLiteral("search"), QStringLiteral("--name"), kOverlayTitle}); ++attempt) {
                QTest::qWait(600);
                QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()), QStringLiteral("mousedown"), QStringLiteral("1"),
                                 QStringLiteral("mousemove"), QString::number((from.x() + to.x()) / 2), QString::number((from.y() + to.y()) / 2),
                                 QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()), QStringLiteral("mouseup"), QStringLiteral("1")}));
                (void)QTest::qWaitFor([&] { return !xdotool({QStringLiteral("search"), QStringLiteral("--name"), kOverlayTitle}); }, 3000);
            }
            onX11 = settledCards([&] {
                QProcess import;
                import.setProcessEnvironment(environment);
                import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
                import.waitForFinished(10000);
                return QImage::fromData(import.readAllStandardOutput(), "PNG");
            }, m_pattern);
            kavelo.terminate();
            if (!kavelo.waitForFinished(5000))
                kavelo.kill();
        }
        QVERIFY2(!onX11.isEmpty(), "no panel on the X11 road");

        // The Wayland road: the running instance (the test before started it), the bound key.
        QVERIFY(m_sway->key({QStringLiteral("-M"), QStringLiteral("logo"), QStringLiteral("-M"), QStringLiteral("shift"),
                             QStringLiteral("s"), QStringLiteral("-m"), QStringLiteral("shift"), QStringLiteral("-m"),
                             QStringLiteral("logo")}));
        QVERIFY(QTest::qWaitFor([&] { return !m_sway->windowsNamed(kOverlayTitle).isEmpty()
                                             && m_sway->focusedWindowName().startsWith(kOverlayTitle); }, 20000));
        QTest::qWait(400);
        QVERIFY(m_sway->pointer(layoutExtent(), dragSteps(from, to)));
        const QString shot = m_sway->writableFolder() + QStringLiteral("/panel.png");
        const QRect onWayland = settledCards([&] {
            QFile::remove(shot);
            m_sway->run({QStringLiteral("grim"), QStringLiteral("-o"), QStringLiteral("HEADLESS-1"), shot});
            return QImage(shot);
        }, m_pattern);
        QVERIFY2(!onWayland.isEmpty(), "no panel on the Wayland road");

        const QString both = QStringLiteral("X11 %1,%2 %3 wide; Wayland %4,%5 %6 wide")
                                 .arg(onX11.x()).arg(onX11.y()).arg(onX11.width())
                                 .arg(onWayland.x()).arg(onWayland.y()).arg(onWayland.width());
        qInfo("%s", qPrintable(both));
        // A few pixels apart at most: the X server here composites nothing, so its panel has no
        // soft shadow, whose darkest edge widens the cards read on Wayland by a pixel or three.
        QVERIFY2(qAbs(onWayland.left() - onX11.left()) <= 5 && qAbs(onWayland.right() - onX11.right()) <= 5
                     && qAbs(onWayland.top() - onX11.top()) <= 3, qPrintable(both));

        // Esc closes it, as on X11: the desktop is the pattern again.
        QVERIFY(m_sway->key({QStringLiteral("-k"), QStringLiteral("Escape")}));
        QVERIFY(QTest::qWaitFor([&] {
            QFile::remove(shot);
            m_sway->run({QStringLiteral("grim"), QStringLiteral("-o"), QStringLiteral("HEADLESS-1"), shot});
            return cardsOn(QImage(shot), m_pattern).isEmpty();
        }, 10000));
    }

    void saveDialogOpensAboveThePanel()
    {
        // The panel lies above every window (a layer surface in the overlay layer); the desktop's
        // Save dialog (the FileChooser portal's, another process's window) must not open beneath
        // it, and the keys typed meanwhile are the dialog's. Afterwards the panel is back on top.
        if (!QFile::exists(kKavelo))
            QSKIP("the kavelo application was not built");
        const QString shot = m_sway->writableFolder() + QStringLiteral("/dialog.png");
        auto screen = [&] {
            QFile::remove(shot);
            m_sway->run({QStringLiteral("grim"), QStringLiteral("-o"), QStringLiteral("HEADLESS-1"), shot});
            return QImage(shot).convertToFormat(QImage::Format_RGB32);
        };
        // How much of the panel's own picture shows within `cards` on `now`.
        auto panelShare = [](const QImage &now, const QImage &panel, const QRect &cards) {
            int same = 0;
            for (int y = cards.top(); y <= cards.bottom(); ++y)
                for (int x = cards.left(); x <= cards.right(); ++x)
                    same += now.pixel(x, y) == panel.pixel(x, y);
            return double(same) / (cards.width() * cards.height());
        };
        QVERIFY(m_sway->key({QStringLiteral("-M"), QStringLiteral("logo"), QStringLiteral("-M"), QStringLiteral("shift"),
                             QStringLiteral("s"), QStringLiteral("-m"), QStringLiteral("shift"), QStringLiteral("-m"),
                             QStringLiteral("logo")}));
        QVERIFY(QTest::qWaitFor([&] { return !m_sway->windowsNamed(kOverlayTitle).isEmpty()
                                             && m_sway->focusedWindowName().startsWith(kOverlayTitle); }, 20000));
        QTest::qWait(400);
        QVERIFY(m_sway->pointer(layoutExtent(), dragSteps({700, 300}, {1100, 560})));
        const QRect cards = settledCards(screen, m_pattern);
        QVERIFY2(!cards.isEmpty(), "no panel");
        const QImage panel = screen();

        // Save is the second of the first card's buttons.
        const QPoint save = cards.topLeft() + QPoint(285, 37);
        QVERIFY(m_sway->pointer(layoutExtent(), {pointerAt(save.x(), save.y()), QStringLiteral("wait:60"), QStringLiteral("down"),
                                                 QStringLiteral("wait:60"), QStringLiteral("up")}));
        const QString dialog = QStringLiteral("Save As");
        QVERIFY2(QTest::qWaitFor([&] { return !m_sway->windowsNamed(dialog).isEmpty(); }, 20000), "no Save dialog");
        QVERIFY(QTest::qWaitFor([&] { return m_sway->focusedWindowName() == dialog; }, 5000));
        QVERIFY(m_sway->windowsNamed(dialog).first().intersects(cards));
        // Where dialog and panel overlap, the dialog is seen.
        double share = 1;
        QVERIFY2(QTest::qWaitFor([&] { share = panelShare(screen(), panel, cards); return share < 0.2; }, 5000),
                 qPrintable(QStringLiteral("%1 % of the panel shows over its Save dialog").arg(qRound(share * 100))));

        // Cancelled (its header bar's first button): the panel is on top again, and has the
        // keyboard.
        const QPoint cancel = m_sway->windowsNamed(dialog).first().topLeft() + QPoint(36, 18);
        QVERIFY(m_sway->pointer(layoutExtent(), {pointerAt(cancel.x(), cancel.y()), QStringLiteral("wait:60"), QStringLiteral("down"),
                                                 QStringLiteral("wait:60"), QStringLiteral("up")}));
        QVERIFY(QTest::qWaitFor([&] { return m_sway->windowsNamed(dialog).isEmpty(); }, 10000));
        QVERIFY2(QTest::qWaitFor([&] { share = panelShare(screen(), panel, cards); return share > 0.9; }, 10000),
                 qPrintable(QStringLiteral("only %1 % of the panel shows after its dialog closed").arg(qRound(share * 100))));
        QVERIFY(m_sway->key({QStringLiteral("-k"), QStringLiteral("Escape")}));
        QVERIFY(QTest::qWaitFor([&] { return cardsOn(screen(), m_pattern).isEmpty(); }, 10000));
    }
};

int main(int argc, char **argv)
{
    // The test itself only draws the pattern; everything it checks runs inside the sway session.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    SwayCaptureRoadTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_capture_road_sway.moc"
