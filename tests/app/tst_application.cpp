// The kavelo executable as a user meets it: launched in a private runtime and config directory
// under the test X server, steered by later `kavelo …` invocations.
#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kavelo = QStringLiteral(KAVELO_BINARY_DIR "/src/app/kavelo");
const QString noTrayLine = QStringLiteral("No system tray is available: run \"kavelo capture\" or \"kavelo settings\" to reach Kavelo.");
// Window titles, as xdotool patterns: onboarding, settings, the processing panel and the capture
// overlay.
const QString onboardingTitle = QStringLiteral("^Welcome to Kavelo$");
const QString settingsTitle = QStringLiteral("^Kavelo Settings$");
// The tray host (trayer's panel) and the menu our icon opens.
const QString trayTitle = QStringLiteral("^panel$");
const QString menuTitle = QStringLiteral("^Kavelo menu$");
const QString panelTitle = QStringLiteral("^Kavelo$");
const QString overlayTitle = QStringLiteral("^Kavelo capture overlay$");

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_output.clear();
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        QDir(m_home->path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(m_home->filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home->filePath(QStringLiteral("runtime")));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral("config")));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home->filePath(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }

    void cleanup()
    {
        for (QProcess *process : {m_app.get(), m_tray.get()}) {
            if (process && process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(3000);
            }
        }
        m_app.reset();
        m_tray.reset();
    }

    void launchOpensOnboardingUntilCompleted_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::addRow("first launch") << false;
        QTest::addRow("onboarding completed") << true;
    }

    void launchOpensOnboardingUntilCompleted()
    {
        QFETCH(bool, completed);
        if (completed) {
            QSettings settings(m_home->filePath(QStringLiteral("config/kavelo/kavelo.ini")), QSettings::IniFormat);
            settings.setValue(QStringLiteral("is-onboarding-completed"), true);
        }
        startApp();
        QTRY_VERIFY(output().contains(noTrayLine)); // launch has run
        if (completed) {
            QTest::qWait(1000);
            QVERIFY(visibleWindows(onboardingTitle).isEmpty());
        } else {
            QVERIFY(waitForWindow(onboardingTitle));
        }
    }

    void laterInvocationsReachTheRunningInstance()
    {
        startApp();
        QTRY_VERIFY(output().contains(noTrayLine));

        // A second plain launch hands over and exits instead of starting a second tray item, and
        // opens settings: without a tray icon that is the way back into the application.
        QVERIFY(visibleWindows(settingsTitle).isEmpty());
        QCOMPARE(runOnce({}), 0);
        QVERIFY(waitForWindow(settingsTitle));
        QCOMPARE(output().count(noTrayLine), 1);
        QCOMPARE(m_app->state(), QProcess::Running);
        // `kavelo settings` keeps the one window.
        QCOMPARE(runOnce({QStringLiteral("settings")}), 0);
        QVERIFY(waitForWindow(settingsTitle));

        QCOMPARE(runOnce({QStringLiteral("nonsense")}), 2);
    }

    void trayItemAppearsWhenATrayHostRuns()
    {
        m_tray = std::make_unique<QProcess>();
        m_tray->setProcessEnvironment(m_environment);
        m_tray->start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("200")});
        if (!m_tray->waitForStarted(3000))
            QSKIP("trayer is not installed");
        QTest::qWait(500); // trayer takes the tray selection

        startApp();
        QTest::qWait(1500);
        QVERIFY(!output().contains(noTrayLine));
        QCOMPARE(m_app->state(), QProcess::Running);

        // A click on the icon opens the menu window under it; its "Settings" opens settings. The
        // click waits until the tray has taken the icon in, which a busy machine can delay.
        QVERIFY(waitForWindow(trayTitle));
        const QRect tray = windowGeometry(visibleWindows(trayTitle).constFirst());
        const QRect icon = waitForIconIn(tray);
        QVERIFY2(icon.isValid(), "the tray never showed the icon");
        xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        QVERIFY(waitForWindow(menuTitle));
        const QRect menu = windowGeometry(visibleWindows(menuTitle).constFirst());
        QVERIFY2(menu.top() >= icon.bottom(), "the menu opens below the icon");
        // The entries, top to bottom: Settings is the first under the two header lines.
        xdotool({QStringLiteral("mousemove"), QString::number(menu.left() + 40), QString::number(menu.top() + 74),
                 QStringLiteral("click"), QStringLiteral("1")});
        QVERIFY(waitForWindow(settingsTitle));
        QTRY_VERIFY(visibleWindows(menuTitle).isEmpty());
    }

    void trayItemAppearsWhenATrayHostStartsLater()
    {
        startApp();
        QTRY_VERIFY(output().contains(noTrayLine));
        m_tray = std::make_unique<QProcess>();
        m_tray->setProcessEnvironment(m_environment);
        m_tray->start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("200")});
        if (!m_tray->waitForStarted(3000))
            QSKIP("trayer is not installed");
        QVERIFY(waitForWindow(trayTitle));
        const QRect tray = windowGeometry(visibleWindows(trayTitle).constFirst());
        const QRect icon(tray.left(), tray.top(), tray.height(), tray.height());
        // The icon comes within the application's next look for a tray; a click on it opens the menu.
        QDeadlineTimer deadline(10000);
        while (visibleWindows(menuTitle).isEmpty() && !deadline.hasExpired()) {
            xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y()),
                     QStringLiteral("click"), QStringLiteral("1")});
            QTest::qWait(500);
        }
        QVERIFY(waitForWindow(menuTitle));
    }

    void captureCommandRunsOneCaptureAtATime()
    {
        startApp();
        QTRY_VERIFY(output().contains(noTrayLine));

        // Two requests while the overlay is up: the second is dropped, one drag gives one capture,
        // whose panel opens centred on the selection (400…640 across).
        QCOMPARE(runOnce({QStringLiteral("capture")}), 0);
        QCOMPARE(runOnce({QStringLiteral("capture")}), 0);
        QTRY_VERIFY(!visibleWindows(overlayTitle).isEmpty());
        xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("100"), QStringLiteral("mousedown"), QStringLiteral("1"),
                 QStringLiteral("mousemove"), QStringLiteral("500"), QStringLiteral("200"), QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("280"),
                 QStringLiteral("mouseup"), QStringLiteral("1")});
        const QString firstPanel = waitForPanel({});
        QVERIFY(!firstPanel.isEmpty());
        QVERIFY(qAbs(windowGeometry(firstPanel).center().x() - 520) <= 1);
        // Nothing waits for a second drag, and no second capture replaced the panel.
        QTest::qWait(300);
        QCOMPARE(visibleWindows(overlayTitle), QStringList());
        QCOMPARE(visibleWindows(panelTitle), QStringList{firstPanel});

        // Cancelling is silent, and the next request works.
        QCOMPARE(runOnce({QStringLiteral("capture")}), 0);
        QTRY_VERIFY(!visibleWindows(overlayTitle).isEmpty());
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_COMPARE(visibleWindows(overlayTitle), QStringList());
        QTest::qWait(300);
        QVERIFY(!output().contains(QStringLiteral("Screenshot capture failed")));
        QCOMPARE(runOnce({QStringLiteral("capture")}), 0);
        QTRY_VERIFY(!visibleWindows(overlayTitle).isEmpty());
        // The first capture's panel went when the overlay opened; the next one opens over the new
        // selection (in the same window, which the application keeps for every capture).
        QCOMPARE(visibleWindows(panelTitle), QStringList());
        xdotool({QStringLiteral("mousemove"), QStringLiteral("50"), QStringLiteral("60"), QStringLiteral("mousedown"), QStringLiteral("1"),
                 QStringLiteral("mousemove"), QStringLiteral("80"), QStringLiteral("90"), QStringLiteral("mousemove"), QStringLiteral("150"), QStringLiteral("160"),
                 QStringLiteral("mouseup"), QStringLiteral("1")});
        const QString secondPanel = waitForPanel({});
        QVERIFY(!secondPanel.isEmpty());
        // Near the top-left corner the panel is moved onto the screen, whole.
        const QRect nearCorner = windowGeometry(secondPanel);
        QCOMPARE(nearCorner.topLeft(), QPoint(0, 0));
        QVERIFY(QGuiApplication::primaryScreen()->geometry().contains(nearCorner));
    }

    void windowTitlesNameKaveloOnce()
    {
        // What a window manager shows is _NET_WM_NAME: each title as written, with no
        // " — Kavelo" appended to titles that already say Kavelo.
        startApp();
        QVERIFY(waitForWindow(onboardingTitle));
        QCOMPARE(runOnce({QStringLiteral("settings")}), 0);
        QVERIFY(waitForWindow(settingsTitle));
        QCOMPARE(runOnce({QStringLiteral("capture")}), 0);
        QTRY_VERIFY(!visibleWindows(overlayTitle).isEmpty());
        xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("100"), QStringLiteral("mousedown"), QStringLiteral("1"),
                 QStringLiteral("mousemove"), QStringLiteral("500"), QStringLiteral("200"), QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("280"),
                 QStringLiteral("mouseup"), QStringLiteral("1")});
        QVERIFY(!waitForPanel({}).isEmpty());

        QStringList shown;
        for (const QString &window : visibleWindows(QStringLiteral("Kavelo")))
            shown << netWmName(window);
        shown.sort();
        QCOMPARE(shown, (QStringList{QStringLiteral("Kavelo"), QStringLiteral("Kavelo Settings"),
                                     QStringLiteral("Welcome to Kavelo")}));
    }

    void failedCaptureLogsOneLineAndRecovers()
    {
        // Without a usable capture mechanism every capture fails the same way.
        m_environment.insert(QStringLiteral("KAVELO_CAPTURE_PLATFORM"), QStringLiteral("null"));
        startApp();
        QTRY_VERIFY(output().contains(noTrayLine)); // listening for later invocations
        for (int attempt = 0; attempt < 2; ++attempt) {
            QCOMPARE(runOnce({QStringLiteral("capture")}), 0);
            QTest::qWait(400);
            xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("mousedown"), QStringLiteral("1"),
                     QStringLiteral("mousemove"), QStringLiteral("150"), QStringLiteral("150"), QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("300"),
                     QStringLiteral("mouseup"), QStringLiteral("1")});
            QTRY_COMPARE_WITH_TIMEOUT(output().count(QStringLiteral("Screenshot capture failed: ")), attempt + 1, 15000);
        }
        QCOMPARE(m_app->state(), QProcess::Running);
    }

    void copyCommandKeepsTextOnTheClipboard()
    {
        startApp();
        QTRY_VERIFY(output().contains(noTrayLine));

        const QString text = QStringLiteral("ünïcode ✓ line\nsecond line");
        QLocalSocket socket;
        socket.connectToServer(m_home->filePath(QStringLiteral("runtime/kavelo.socket")));
        QVERIFY(socket.waitForConnected(3000));
        socket.write(QJsonDocument(QJsonObject{{QStringLiteral("command"), QStringLiteral("copy")}, {QStringLiteral("text"), text}})
                         .toJson(QJsonDocument::Compact) + '\n');
        QVERIFY(socket.waitForReadyRead(3000));
        QCOMPARE(QJsonDocument::fromJson(socket.readLine()).object().value(QStringLiteral("ok")).toBool(), true);

        QTRY_COMPARE(QGuiApplication::clipboard()->text(), text);
    }

private:
    void xdotool(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(QStringLiteral("xdotool"), arguments);
        QVERIFY(process.waitForFinished(10000));
    }

    // The title a window manager shows for the window (UTF-8 _NET_WM_NAME).
    QString netWmName(const QString &window)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("-notype"), QStringLiteral("_NET_WM_NAME")});
        if (!process.waitForFinished(10000))
            return QStringLiteral("xprop did not finish");
        // _NET_WM_NAME = "Kavelo Settings"
        const QString line = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        return line.section(QLatin1Char('"'), 1, -2);
    }

    // The ids of the mapped windows whose title matches, in stacking order.
    QStringList visibleWindows(const QString &titlePattern)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), titlePattern});
        if (!process.waitForFinished(10000))
            return {QStringLiteral("xdotool did not finish")};
        return QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Whether one window of that title shows within a few seconds.
    bool waitForWindow(const QString &titlePattern)
    {
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (visibleWindows(titlePattern).size() == 1)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // Where the application's own window inside `tray` is, once the tray has docked it.
    QRect waitForIconIn(const QRect &tray)
    {
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QProcess process;
            process.setProcessEnvironment(m_environment);
            process.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                                      QString::number(m_app->processId())});
            process.waitForFinished(10000);
            for (const QString &window : QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QRect geometry = windowGeometry(window);
                if (geometry.isValid() && tray.contains(geometry))
                    return geometry;
            }
            QTest::qWait(100);
        }
        return {};
    }

    // The one processing panel once it shows (other than `previous`), empty after a while without.
    QString waitForPanel(const QString &previous)
    {
        QStringList seen;
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            seen = visibleWindows(panelTitle);
            if (seen.size() == 1 && seen.constFirst() != previous)
                return seen.constFirst();
            QTest::qWait(50);
        }
        qWarning("Processing panels shown: %s", qPrintable(seen.join(QLatin1Char(' '))));
        return {};
    }

    QRect windowGeometry(const QString &window)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        if (!process.waitForFinished(10000))
            return {};
        QMap<QString, int> values;
        for (const QString &line : QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
        return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
                     values.value(QStringLiteral("HEIGHT")));
    }

    void startApp()
    {
        m_app = std::make_unique<QProcess>();
        m_app->setProcessEnvironment(m_environment);
        m_app->setProcessChannelMode(QProcess::MergedChannels);
        m_app->start(kavelo, {});
        QVERIFY(m_app->waitForStarted());
    }

    QString output()
    {
        m_output += QString::fromUtf8(m_app->readAll());
        return m_output;
    }

    int runOnce(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(kavelo, arguments);
        if (!process.waitForFinished(10000))
            return -1;
        return process.exitCode();
    }

    std::unique_ptr<QTemporaryDir> m_home;
    QProcessEnvironment m_environment;
    std::unique_ptr<QProcess> m_app;
    std::unique_ptr<QProcess> m_tray;
    QString m_output;
};

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
