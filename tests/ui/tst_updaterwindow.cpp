// The updater's window as a user meets it: "Check for Updates" in the tray menu against a release
// feed served over loopback HTTP shows a window with what the check found; a newer release offers
// its notes and its page; closing the window (either button or the window's own close) ends the
// update session and gives the taskbar back; a scheduled check that finds a release shows the
// window by itself; feeds that cannot be reached or trusted show why. Every test fails on any
// warning QML reports. Pictures: <build>/panel-renders/updater-<state>-<scheme>.png.

#include "PanelTestSupport.h"

#include "app/AppUpdatingService.h"
#include "app/DockIconManagementService.h"
#include "ui/StatusBarMenuViewModel.h"
#include "support/AccessibleControls.h"
#include "support/QuickItemSearch.h"
#include "support/FixtureHttpServer.h"
#include "ui/KaveloAppearance.h"
#include "core/SettingsPresenter.h"
#include "ui/StatusBarMenuWindow.h"
#include "ui/UpdaterWindow.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>

using namespace kavelo;
using namespace kavelo::test;

namespace {

// Settings presenter whose only override does nothing, so the menu's view model can be built
// without opening any settings UI when a test drives the menu.
struct NoSettings : SettingsPresenter
{
    void presentSettings(SettingsSection, bool) override {}
};

// Returns null when the window is not a QQuickWindow or when no item under its content item has
// this objectName, so callers can pass the result straight to isShown, which treats null as
// hidden.
QQuickItem *named(QWindow *window, const QString &name)
{
    auto *quick = qobject_cast<QQuickWindow *>(window);
    return quick ? findItem(quick->contentItem(), [&](QQuickItem *item) { return item->objectName() == name; }) : nullptr;
}

bool isShown(QQuickItem *item)
{
    // Every ancestor up to the root must be visible: a control inside a hidden container counts as
    // hidden even if its own visible flag is true.
    for (QQuickItem *it = item; it; it = it->parentItem()) {
        if (!it->isVisible())
            return false;
    }
    // A null item gives false. A visible item with zero width or height, such as one collapsed by
    // its layout, also counts as not shown.
    return item && item->width() > 0 && item->height() > 0;
}

void click(QWindow *window, QQuickItem *item)
{
    // Clicking something the user cannot see would prove nothing, so the target must pass isShown
    // first.
    QVERIFY(isShown(item));
    // Clicks the item's centre, mapped to scene coordinates, which are the window coordinates
    // QTest::mouseClick expects.
    QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// A loopback address where nothing listens.
QString closedPortUrl()
{
    // Listening on port 0 makes the system pick a free port. Closing the server right away leaves
    // an address that refuses connections, which drives the "could not be reached" path.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1/feed.json").arg(port);
}

// Feed bodies. (Kept out of the test class: moc misreads some string literals inside a class.)
const QByteArray newerFeed = "{\"version\": \"0.2.0\", \"url\": \"https://kavelo.app/releases/0.2.0\", "
                             "\"notes\": \"Faster text recognition on large captures.\\nThe panel stays on the screen of the selection.\"}";
// Same version as the installed 0.1.0, so the check reports up to date and offers nothing.
const QByteArray sameFeed = R"({"version": "0.1.0", "url": "https://kavelo.app/releases/0.1.0"})";
// Valid JSON with a newer version, but its release page uses http. It must be refused as not valid
// rather than offered.
const QByteArray httpPageFeed = R"({"version": "0.2.0", "url": "http://kavelo.app/releases/0.2.0"})";
// Newer release with no notes key, used to check that no empty notes box appears.
const QByteArray laterFeed = R"({"version": "0.3.0", "url": "https://kavelo.app/releases/0.3.0"})";
// Current version again, for the close-button test, where only the window's life matters and not
// what it offers.
const QByteArray currentFeed = R"({"version": "0.1.0", "url": "https://kavelo.app/r"})";
// Compared in full because it does not end in ": ". The whole refusal message is fixed by the
// feed's own URL.
const QString httpPageText = QStringLiteral("Update check failed: The update feed is not valid: the release page "
                                            "\"http://kavelo.app/releases/0.2.0\" is not an https address.");
const QUrl newerPage(QStringLiteral("https://kavelo.app/releases/0.2.0"));

// Tests that use this schedule trigger checks themselves, through the menu or checkForUpdates. The
// scheduled test passes its own schedule with a 10 ms first duration instead.
const AppUpdatingService::Schedule manualOnly{std::chrono::hours(1), std::chrono::hours(24)};

} // namespace

class UpdaterWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        WarningCollector::install();
        enableAccessibility();
        QDir().mkpath(QStringLiteral(KAVELO_BINARY_DIR "/panel-renders"));
        QVERIFY(m_feed.start());
        // The handler reads m_feedReply when each request arrives, not when it is installed. Each
        // test therefore sets m_feedReply before it triggers a check.
        m_feed.setHandler([this](const FixtureHttpServer::Request &) { return m_feedReply; });
    }

    void cleanup()
    {
        // Unpins dark mode even if renderBoth stopped between its two passes, so the next test
        // starts in light mode.
        KaveloAppearance::instance()->setPinnedDark(false);
        // Gives QML a moment to report any warnings raised by the appearance change before they
        // are collected.
        QTest::qWait(20);
        const QStringList warnings = WarningCollector::take();
        // Any warning gathered during the test, listed one per line, fails it.
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void checkForUpdatesFromTheMenuShowsTheWindow_data()
    {
        QTest::addColumn<QString>("feed"); // "" for the fixture's address
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("statusText"); // ending in ": ": a prefix
        QTest::addColumn<bool>("offered");

        // Each row gives a feed source, an HTTP status, a body, the expected status line, and
        // whether a release is offered with notes and an open-release button.
        QTest::addRow("newer release") << QString() << 200 << newerFeed
                                       << QStringLiteral("Kavelo 0.2.0 is available. You have 0.1.0.") << true;
        QTest::addRow("up to date") << QString() << 200
                                    << sameFeed
                                    << QStringLiteral("You're up to date: Kavelo 0.1.0 is the newest version available.") << false;
        // The "none" marker turns into an empty feed address below, meaning no feed is configured.
        QTest::addRow("not set up in this build") << QStringLiteral("none") << 200 << QByteArray()
                                                  << QStringLiteral("Checking for updates is not set up in this build.") << false;
        // The OS error text after the prefix varies, so the expected text is only a prefix.
        QTest::addRow("unreachable") << closedPortUrl() << 200 << QByteArray()
                                     << QStringLiteral("Update check failed: The update feed could not be reached: ") << false;
        QTest::addRow("not JSON") << QString() << 200 << QByteArray("<?xml version=\"1.0\"?><rss><channel/></rss>")
                                  << QStringLiteral("Update check failed: The update feed is not valid: ") << false;
        // A 503 reply counts as unreachable, with the status number in the message, even though
        // the server answered.
        QTest::addRow("server error") << QString() << 503 << QByteArray("busy")
                                      << QStringLiteral("Update check failed: The update feed could not be reached: HTTP status 503.")
                                      << false;
        QTest::addRow("offers an http page")
            << QString() << 200 << httpPageFeed << httpPageText << false;
    }

    void checkForUpdatesFromTheMenuShowsTheWindow()
    {
        QFETCH(QString, feed);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, statusText);
        QFETCH(bool, offered);
        m_feedReply = FixtureHttpServer::Response::json(status, body);
        // An empty row value selects the fixture's /feed.json. "none" selects an empty address.
        // Anything else, such as the closed-port URL, is used as given.
        const QString feedURL = feed.isEmpty() ? m_feed.baseUrl().toString() + QStringLiteral("/feed.json")
                                : feed == QLatin1String("none") ? QString()
                                                                : feed;
        auto dock = std::make_shared<DockIconManagementService>();
        QList<QUrl> opened;
        // The last argument records every URL the updater asks to open, so the test can check the
        // release page without launching a browser.
        auto updater = std::make_shared<AppUpdatingService>(dock, feedURL, QStringLiteral("0.1.0"), manualOnly,
                                                            [&](const QUrl &url) { opened << url; });
        UpdaterWindow updaterWindow(updater.get());
        // The menu shares the same updater, so its entry starts this updater's check and this
        // updater's window.
        StatusBarMenuWindow menu(std::make_unique<StatusBarMenuViewModel>(QStringLiteral("0.1.0"), std::make_shared<NoSettings>(), updater));

        menu.popUp(QRect(300, 0, 24, 24));
        auto *menuWindow = qobject_cast<QQuickWindow *>(menu.window());
        QVERIFY(menuWindow);
        QQuickItem *entry = findItem(menuWindow->contentItem(), [](QQuickItem *item) {
            return item->property("text").toString() == QLatin1String("Check for Updates") && item->inherits("QQuickAbstractButton");
        });
        QVERIFY(entry);
        // A screen reader names every entry of the menu.
        const AccessibleControls menuControls = accessibleControls(menuWindow);
        // Only checks a lower bound on the menu's entries. The names of all of them must be
        // present.
        QVERIFY(menuControls.count >= 4);
        QVERIFY2(menuControls.unnamed.isEmpty(), qPrintable(menuControls.unnamed.join(u'\n')));
        click(menuWindow, entry);

        // The window shows at once, in front, and the application takes a taskbar entry.
        QTRY_VERIFY(updaterWindow.window());
        QWindow *window = updaterWindow.window();
        QCOMPARE(window->title(), QStringLiteral("Software Update"));
        // The taskbar entry must already be present while the window is up.
        QVERIFY(dock->isDockIconVisible());
        // The window can appear while the check is still running, so the status line is read only
        // after the check is done.
        QTRY_VERIFY(!updater->isCheckingForUpdates());
        QQuickItem *statusLine = named(window, QStringLiteral("updaterStatusText"));
        QVERIFY(statusLine);
        const QString shown = statusLine->property("text").toString();
        // For example, "…could not be reached: " must be followed by at least one more character,
        // the error's own text.
        if (statusText.endsWith(QLatin1String(": ")))
            QVERIFY2(shown.startsWith(statusText) && shown.size() > statusText.size(), qPrintable(shown));
        else
            QCOMPARE(shown, statusText);
        QCOMPARE(isShown(named(window, QStringLiteral("updaterOpenReleaseButton"))), offered);
        QCOMPARE(isShown(named(window, QStringLiteral("updaterReleaseNotes"))), offered);
        QCOMPARE(named(window, QStringLiteral("updaterDismissButton"))->property("text").toString(),
                 offered ? QStringLiteral("Not now") : QStringLiteral("Close"));
        // A screen reader names every control of the window.
        const AccessibleControls controls = accessibleControls(window);
        QVERIFY(controls.count >= (offered ? 2 : 1));
        QVERIFY2(controls.unnamed.isEmpty(), qPrintable(controls.unnamed.join(u'\n')));
        // Pictures are taken only for the two states worth looking at: a release on offer and a
        // network failure.
        if (offered || QByteArray(QTest::currentDataTag()) == "unreachable")
            renderBoth(window, offered ? QStringLiteral("available") : QStringLiteral("failed"));

        // Either button ends the session: the window goes and the taskbar entry with it.
        click(window, named(window, offered ? QStringLiteral("updaterOpenReleaseButton") : QStringLiteral("updaterDismissButton")));
        QTRY_VERIFY(!updaterWindow.window());
        QVERIFY(!updater->isShowingInterface());
        QVERIFY(!dock->isDockIconVisible());
        // Exactly one URL, the feed's https page, is opened, and only when a release was offered.
        QCOMPARE(opened, offered ? QList<QUrl>{newerPage} : QList<QUrl>());
    }

    void closingTheWindowEndsTheSession()
    {
        m_feedReply = FixtureHttpServer::Response::json(200, currentFeed);
        auto dock = std::make_shared<DockIconManagementService>();
        auto updater = std::make_shared<AppUpdatingService>(dock, m_feed.baseUrl().toString() + QStringLiteral("/feed.json"),
                                                            QStringLiteral("0.1.0"), manualOnly);
        UpdaterWindow updaterWindow(updater.get());
        updater->checkForUpdates();
        QTRY_VERIFY(updaterWindow.window());
        QTRY_VERIFY(!updater->isCheckingForUpdates());
        updaterWindow.window()->close(); // the window manager's close button
        // Checked without waiting: closing the window ends the session before close() returns.
        QVERIFY(!updater->isShowingInterface());
        QVERIFY(!dock->isDockIconVisible());

        // Asked again, the window comes back.
        updater->checkForUpdates();
        // A second check after a closed session must bring the window and the taskbar entry back.
        QTRY_VERIFY(updaterWindow.window());
        QVERIFY(dock->isDockIconVisible());
        // dismiss ends the session from code, leaving no window for the next test.
        updater->dismiss();
        QTRY_VERIFY(!updaterWindow.window());
    }

    void scheduledCheckThatFindsAReleaseShowsIt()
    {
        m_feedReply = FixtureHttpServer::Response::json(200, laterFeed);
        auto dock = std::make_shared<DockIconManagementService>();
        auto updater = std::make_shared<AppUpdatingService>(
            dock, m_feed.baseUrl().toString() + QStringLiteral("/feed.json"), QStringLiteral("0.1.0"),
            AppUpdatingService::Schedule{std::chrono::milliseconds(10), std::chrono::hours(24)});
        UpdaterWindow updaterWindow(updater.get());
        // With the 10 ms first duration, the scheduled check runs well inside QTRY's waiting time
        // and shows the window without any user action.
        updater->start();
        QTRY_VERIFY(updaterWindow.window());
        // QTRY because the status text may still be updating when the window first appears.
        QTRY_COMPARE(named(updaterWindow.window(), QStringLiteral("updaterStatusText"))->property("text").toString(),
                     QStringLiteral("Kavelo 0.3.0 is available. You have 0.1.0."));
        QVERIFY(dock->isDockIconVisible());
        // No notes in the feed: no empty notes box either.
        QVERIFY(!isShown(named(updaterWindow.window(), QStringLiteral("updaterReleaseNotes"))));
        click(updaterWindow.window(), named(updaterWindow.window(), QStringLiteral("updaterDismissButton")));
        QTRY_VERIFY(!updaterWindow.window());
        QVERIFY(!dock->isDockIconVisible());
    }

private:
    static void renderBoth(QWindow *window, const QString &state)
    {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        // One pass per scheme gives updater-<state>-light.png and updater-<state>-dark.png. The
        // window background is set to a matching solid colour so the grab does not show a
        // transparent backdrop.
        for (const bool dark : {false, true}) {
            KaveloAppearance::instance()->setPinnedDark(dark);
            quick->setColor(dark ? QColor(0x0e, 0x10, 0x14) : QColor(0xf3, 0xf4, 0xf7));
            // Lets the scene repaint in the new scheme before the window is grabbed.
            QTest::qWait(50);
            const QString path = QStringLiteral(KAVELO_BINARY_DIR "/panel-renders/updater-%1-%2.png").arg(state, dark ? u"dark" : u"light");
            QVERIFY(quick->grabWindow().save(path));
        }
        // Leaves the app in light mode once both pictures are taken.
        KaveloAppearance::instance()->setPinnedDark(false);
    }

    // Loopback HTTP server started once in initTestCase and shared by every test.
    FixtureHttpServer m_feed;
    // Reply to every feed request, set per test before any check runs.
    FixtureHttpServer::Response m_feedReply;
};

// Creates the application object and runs each private slot as a test, with initTestCase first and
// cleanup after every test function and data row.
QTEST_MAIN(UpdaterWindowTest)
#include "tst_updaterwindow.moc"
