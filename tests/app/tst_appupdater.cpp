// The updater against a release feed served over loopback HTTP: what a check the user asked for
// shows, what scheduled checks do by themselves, and how feeds that cannot be trusted are refused.
#include "app/AppUpdatingService.h"
#include "app/DockIconManagementService.h"
#include "app/UpdateCheckingError.h"
#include "support/FixtureHttpServer.h"
#include "support/HostileHttpServer.h"
#include "support/StdoutCapture.h"
#include "support/TaskRunner.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace kavelo;
using namespace kavelo::test;
using namespace std::chrono_literals;

namespace {

// No scheduled check interferes unless the test asks for one.
const AppUpdatingService::Schedule manualOnly{std::chrono::hours(1), std::chrono::hours(24)};

struct Fixture
{
    FixtureHttpServer server;
    std::shared_ptr<DockIconManagementService> dock = std::make_shared<DockIconManagementService>();
    QList<QUrl> openedUrls;

    bool start() { return server.start(); }
    // The address is built from the fixture server's base URL, so it only points anywhere after
    // start() has succeeded; requests to it arrive with the target "/feed.json".
    QString feedURL() const { return server.baseUrl().toString() + QStringLiteral("/feed.json"); }

    std::unique_ptr<AppUpdatingService> makeUpdater(const QString &currentVersion = QStringLiteral("0.1.0"),
                                                    AppUpdatingService::Schedule schedule = manualOnly,
                                                    std::optional<QString> feedURLOverride = std::nullopt)
    {
        // An empty optional falls back to the fixture server's feed, while any QString passed
        // (including an empty one, meaning no feed configured) is used as given; the opener lambda
        // captures this and appends each URL to openedUrls, so the Fixture has to outlive every
        // updater it makes, which holds here because each test declares the Fixture before its
        // updater.
        return std::make_unique<AppUpdatingService>(dock, feedURLOverride.value_or(feedURL()), currentVersion, schedule,
                                                    [this](const QUrl &url) { openedUrls << url; });
    }
};

bool waitUntilChecked(AppUpdatingService &updater)
{
    // Polls the event loop until the updater reports no check in progress, giving up after 10
    // seconds and returning false so the calling QVERIFY fails; if no check had started it returns
    // true at once.
    return QTest::qWaitFor([&] { return !updater.isCheckingForUpdates(); }, 10'000);
}

} // namespace

class AppUpdaterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newerReleaseIsOfferedAndOpened()
    {
        Fixture fixture;
        QVERIFY(fixture.start());
        fixture.server.enqueue(FixtureHttpServer::Response::json(
            200, "{\"version\": \"0.2.0\", \"url\": \"https://kavelo.app/releases/0.2.0\", \"notes\": \"ignored\"}"));
        auto updater = fixture.makeUpdater();
        // The spy counts interfaceActivationRequested emissions from here on; a check the user
        // asks for is expected to emit it exactly once.
        QSignalSpy activation(updater.get(), &AppUpdatingService::interfaceActivationRequested);

        // The interface, progress text and dock icon are asserted straight after this call without
        // spinning the event loop, so checkForUpdates has to set them before it returns.
        updater->checkForUpdates();
        // The interface shows at once, with the progress, and the application comes forward.
        QVERIFY(updater->isShowingInterface());
        QVERIFY(updater->isCheckingForUpdates());
        QCOMPARE(updater->statusText(), QStringLiteral("Checking for updates\u2026"));
        QVERIFY(fixture.dock->isDockIconVisible());
        QCOMPARE(activation.count(), 1);

        QVERIFY(waitUntilChecked(*updater));
        // Exactly one GET reaches the server, and its target is the path alone, without scheme or
        // host.
        QCOMPARE(fixture.server.requests().size(), 1);
        QCOMPARE(fixture.server.requests().first().method, QByteArray("GET"));
        QCOMPARE(fixture.server.requests().first().target, QByteArray("/feed.json"));
        QVERIFY(updater->isUpdateAvailable());
        QCOMPARE(updater->availableVersion(), QStringLiteral("0.2.0"));
        QCOMPARE(updater->availableUpdateUrl(), QUrl(QStringLiteral("https://kavelo.app/releases/0.2.0")));
        QCOMPARE(updater->statusText(), QStringLiteral("Kavelo 0.2.0 is available. You have 0.1.0."));

        // Opening the offered release passes its URL to the opener and closes the interface, which
        // in turn gives up the dock icon.
        updater->openAvailableUpdate();
        QCOMPARE(fixture.openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://kavelo.app/releases/0.2.0"))});
        QVERIFY(!updater->isShowingInterface());
        QVERIFY(!fixture.dock->isDockIconVisible());
    }

    // The rows show versions compared number by number: "1.10.0" against "1.9.0" is newer because
    // 10 > 9, although it sorts lower as text; "1.2.1" is newer than "1.2"; and when the running
    // version is the unparsable "Unknown", even "0.0.1" is offered.
    void versionsAreComparedAsNumbers_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("available");
        QTest::addRow("same version") << QStringLiteral("0.1.0") << QStringLiteral("0.1.0") << false;
        QTest::addRow("older release") << QStringLiteral("1.4.0") << QStringLiteral("1.3.9") << false;
        QTest::addRow("1.10 after 1.9") << QStringLiteral("1.9.0") << QStringLiteral("1.10.0") << true;
        QTest::addRow("a patch release") << QStringLiteral("1.2") << QStringLiteral("1.2.1") << true;
        QTest::addRow("running version unknown") << QStringLiteral("Unknown") << QStringLiteral("0.0.1") << true;
    }

    void versionsAreComparedAsNumbers()
    {
        QFETCH(QString, running);
        QFETCH(QString, offered);
        QFETCH(bool, available);
        Fixture fixture;
        QVERIFY(fixture.start());
        fixture.server.enqueue(FixtureHttpServer::Response::json(
            200, QStringLiteral("{\"version\": \"%1\", \"url\": \"https://kavelo.app/download\"}").arg(offered).toUtf8()));
        auto updater = fixture.makeUpdater(running);

        updater->checkForUpdates();
        QVERIFY(waitUntilChecked(*updater));
        QCOMPARE(updater->isUpdateAvailable(), available);
        // Only the up-to-date wording is checked here; the wording for an available release is
        // covered by newerReleaseIsOfferedAndOpened.
        if (!available) {
            QCOMPARE(updater->statusText(),
                     QStringLiteral("You're up to date: Kavelo %1 is the newest version available.").arg(running));
        }
        // The interface stays until the user closes it, whatever it says.
        QVERIFY(updater->isShowingInterface());
        updater->dismiss();
        QVERIFY(!fixture.dock->isDockIconVisible());
    }

    // Rows whose expected text ends in ": " are prefixes, matched with startsWith, because the
    // parser's own detail follows; rows with a full sentence pin the whole message, for example a
    // release page that is http, javascript: or file: is refused by scheme even when the version
    // is fine.
    void untrustworthyFeedsAreRefused_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expectedText");

        QTest::addRow("not JSON") << 200 << QByteArray("<html>moved</html>")
                                  << QStringLiteral("The update feed is not valid: ");
        QTest::addRow("no url") << 200 << QByteArray("{\"version\": \"9.0.0\"}")
                                << QStringLiteral("The update feed is not valid: ");
        QTest::addRow("version as a number") << 200 << QByteArray("{\"version\": 9, \"url\": \"https://kavelo.app\"}")
                                             << QStringLiteral("The update feed is not valid: ");
        QTest::addRow("version with a suffix")
            << 200 << QByteArray("{\"version\": \"9.0.0-beta\", \"url\": \"https://kavelo.app\"}")
            << QStringLiteral("The update feed is not valid: \"9.0.0-beta\" is not a version number.");
        QTest::addRow("plain http page")
            << 200 << QByteArray("{\"version\": \"9.0.0\", \"url\": \"http://kavelo.app/download\"}")
            << QStringLiteral("The update feed is not valid: the release page \"http://kavelo.app/download\" is not an https address.");
        QTest::addRow("script page")
            << 200 << QByteArray("{\"version\": \"9.0.0\", \"url\": \"javascript:alert(1)\"}")
            << QStringLiteral("The update feed is not valid: the release page \"javascript:alert(1)\" is not an https address.");
        QTest::addRow("local file page")
            << 200 << QByteArray("{\"version\": \"9.0.0\", \"url\": \"file:///usr/bin/kavelo\"}")
            << QStringLiteral("The update feed is not valid: the release page \"file:///usr/bin/kavelo\" is not an https address.");
        QTest::addRow("server error") << 500 << QByteArray("{\"version\": \"9.0.0\", \"url\": \"https://kavelo.app\"}")
                                      << QStringLiteral("The update feed could not be reached: HTTP status 500.");
        QTest::addRow("no feed") << 404 << QByteArray() << QStringLiteral("The update feed could not be reached: HTTP status 404.");
    }

    void untrustworthyFeedsAreRefused()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expectedText);
        Fixture fixture;
        QVERIFY(fixture.start());
        // Response::json is used even for the 404 with an empty body and for the HTML body; only
        // the status and bytes matter to the updater.
        fixture.server.enqueue(FixtureHttpServer::Response::json(status, body));
        auto updater = fixture.makeUpdater();

        // Stdout is captured only across the check and restored before the assertions, so later
        // test output is not swallowed.
        StdoutCapture output;
        updater->checkForUpdates();
        QVERIFY(waitUntilChecked(*updater));
        const QStringList lines = output.lines();
        output.restore();

        QVERIFY(!updater->isUpdateAvailable());
        QVERIFY2(updater->statusText().startsWith(QStringLiteral("Update check failed: ") + expectedText),
                 qPrintable(updater->statusText()));
        // A failed check prints exactly one line, identical to the status text shown to the user.
        QCOMPARE(lines, QStringList{updater->statusText()});
        updater->openAvailableUpdate(); // nothing to open: only closes
        QVERIFY(fixture.openedUrls.isEmpty());
        QVERIFY(!updater->isShowingInterface());
    }

    // No server is started in this test, so every row is refused from the address alone, before
    // any request; only the empty address gives the "not set up" message instead of the https one.
    void feedAddressMustBeSecure_data()
    {
        QTest::addColumn<QString>("feedURL");
        QTest::addColumn<QString>("expectedText");
        QTest::addRow("plain http to another host")
            << QStringLiteral("http://updates.kavelo.app/feed.json") << QStringLiteral("The update feed must be an https address.");
        QTest::addRow("ftp") << QStringLiteral("ftp://127.0.0.1/feed.json") << QStringLiteral("The update feed must be an https address.");
        QTest::addRow("a local file") << QStringLiteral("file:///tmp/feed.json") << QStringLiteral("The update feed must be an https address.");
        QTest::addRow("not an address") << QStringLiteral("feed.json") << QStringLiteral("The update feed must be an https address.");
        QTest::addRow("none configured") << QStringLiteral("") << QStringLiteral("Checking for updates is not set up in this build.");
    }

    void feedAddressMustBeSecure()
    {
        QFETCH(QString, feedURL);
        QFETCH(QString, expectedText);
        Fixture fixture;
        auto updater = fixture.makeUpdater(QStringLiteral("0.1.0"), manualOnly, feedURL);
        // A non-empty but unacceptable address still counts as enabled; it is refused only when a
        // check runs.
        QCOMPARE(updater->isUpdateCheckingEnabled(), !feedURL.isEmpty());

        StdoutCapture output;
        updater->checkForUpdates();
        QVERIFY(waitUntilChecked(*updater));
        output.restore();
        QVERIFY(updater->isShowingInterface());
        // endsWith is used because the status text carries a prefix before the refusal reason.
        QVERIFY(updater->statusText().endsWith(expectedText));
        updater->dismiss();

        // Calling fetchLatestRelease directly through runTask yields an Outcome whose error is an
        // UpdateCheckingError with exactly the description the status text ended with.
        const Outcome<ReleaseFeedEntry> outcome = runTask(updater->fetchLatestRelease());
        QVERIFY(outcome.errorAs<UpdateCheckingError>());
        QCOMPARE(outcome.errorAs<UpdateCheckingError>()->description(), expectedText);
    }

    void scheduledChecksShowOnlyNewerReleases()
    {
        Fixture fixture;
        QVERIFY(fixture.start());
        // The handler captures version by reference and answers every request, unlike enqueue, so
        // changing version later changes what each following scheduled check receives.
        QByteArray version = "0.1.0";
        fixture.server.setHandler([&version](const FixtureHttpServer::Request &) {
            return FixtureHttpServer::Response::json(
                200, "{\"version\": \"" + version + "\", \"url\": \"https://kavelo.app/download\"}");
        });
        // A short schedule lets several scheduled checks run within QTest's default wait.
        auto updater = fixture.makeUpdater(QStringLiteral("0.1.0"), {20ms, 150ms});
        // Scheduled checks only begin after start(); the other tests never call it and check by
        // hand.
        updater->start();

        // The first check finds nothing new: no interface, no taskbar entry.
        QVERIFY(QTest::qWaitFor([&] { return fixture.server.requests().size() == 1 && !updater->isCheckingForUpdates(); }));
        QVERIFY(!updater->isShowingInterface());
        QVERIFY(!fixture.dock->isDockIconVisible());

        // A release appears; the next scheduled check offers it by itself.
        version = "0.3.0";
        // The spy is created only after the first quiet check, so it counts just the activation
        // caused by the newer release.
        QSignalSpy activation(updater.get(), &AppUpdatingService::interfaceActivationRequested);
        QVERIFY(QTest::qWaitFor([&] { return updater->isShowingInterface(); }));
        QCOMPARE(updater->availableVersion(), QStringLiteral("0.3.0"));
        QVERIFY(fixture.dock->isDockIconVisible());
        QCOMPARE(activation.count(), 1);

        // Later checks keep the interface as it is; closing it hides the application.
        QVERIFY(QTest::qWaitFor([&] { return fixture.server.requests().size() >= 3; }));
        QCOMPARE(activation.count(), 1);
        updater->dismiss();
        QVERIFY(!fixture.dock->isDockIconVisible());
    }

    void disabledFeedSchedulesNothing()
    {
        Fixture fixture;
        // An empty QString as the override means no feed is configured; with a 1 ms schedule and a
        // 50 ms wait, any scheduled check would have had time to run and leave status text behind.
        auto updater = fixture.makeUpdater(QStringLiteral("0.1.0"), {1ms, 1ms}, QString());
        updater->start();
        QTest::qWait(50);
        QVERIFY(!updater->isCheckingForUpdates());
        QVERIFY(!updater->isShowingInterface());
        QVERIFY(updater->statusText().isEmpty());
    }

    void aCheckRunningAnswersTheUsersRequestToo()
    {
        Fixture fixture;
        QVERIFY(fixture.start());
        FixtureHttpServer::Response slow = FixtureHttpServer::Response::json(
            200, "{\"version\": \"0.2.0\", \"url\": \"https://kavelo.app/download\"}");
        // The 200 ms delay keeps the first check in flight when the second call arrives, so the
        // second joins it instead of sending another request.
        slow.delayMilliseconds = 200;
        fixture.server.enqueue(slow);
        auto updater = fixture.makeUpdater();

        updater->checkForUpdates();
        updater->checkForUpdates();
        QVERIFY(waitUntilChecked(*updater));
        QCOMPARE(fixture.server.requests().size(), 1);
        QVERIFY(updater->isUpdateAvailable());
    }

    void updaterGoneDuringACheckIsHarmless()
    {
        Fixture fixture;
        QVERIFY(fixture.start());
        FixtureHttpServer::Response slow = FixtureHttpServer::Response::json(
            200, "{\"version\": \"0.2.0\", \"url\": \"https://kavelo.app/download\"}");
        slow.delayMilliseconds = 100;
        fixture.server.enqueue(slow);
        auto updater = fixture.makeUpdater();
        updater->checkForUpdates();
        updater.reset();
        // Waiting well past the 100 ms delay lets the reply arrive after the updater is gone.
        QTest::qWait(300);
        // The interface closed with the updater only if someone dismissed it: the manager keeps
        // what it was told.
        QVERIFY(fixture.dock->shouldForceDockIconVisibility());
    }

    void updateWindowAndSettingsWindowAreIndependent()
    {
        Fixture fixture;
        QVERIFY(fixture.start());
        fixture.server.enqueue(FixtureHttpServer::Response::json(
            200, "{\"version\": \"0.1.0\", \"url\": \"https://kavelo.app/download\"}"));
        auto updater = fixture.makeUpdater();
        QWindow settings;
        // The settings window is registered as a second reason to show the dock icon, next to the
        // updater's interface.
        fixture.dock->showDockIcon(&settings);
        settings.show();

        updater->checkForUpdates();
        QVERIFY(waitUntilChecked(*updater));
        updater->dismiss();
        QVERIFY(fixture.dock->isDockIconVisible()); // settings is still open
        settings.close();
        QVERIFY(!fixture.dock->isDockIconVisible());
    }

    void hostileFeeds_data()
    {
        QTest::addColumn<HostileHttpServer::Behaviour>("behaviour");
        QTest::addColumn<QString>("expectedText");
        QTest::addRow("slow drip") << HostileHttpServer::Behaviour::drip
                                   << QStringLiteral("The update feed could not be reached: The request timed out.");
        QTest::addRow("never answers") << HostileHttpServer::Behaviour::silent
                                       << QStringLiteral("The update feed could not be reached: The request timed out.");
        QTest::addRow("huge feed") << HostileHttpServer::Behaviour::flood
                                   << QStringLiteral("The update feed is not valid: it is larger than a release entry can be.");
    }

    void hostileFeeds()
    {
        // The deadline counts from the start of the check, however steadily bytes trickle in; a
        // feed larger than any release entry is cut off.
        QFETCH(HostileHttpServer::Behaviour, behaviour);
        QFETCH(QString, expectedText);
        // The request timeout is lowered to 1500 ms through the environment before the updater is
        // made, and the scope guard unsets it on every exit path, including a failed QVERIFY
        // returning early.
        qputenv("KAVELO_REQUEST_TIMEOUT_MS", "1500");
        const auto restore = qScopeGuard([] { qunsetenv("KAVELO_REQUEST_TIMEOUT_MS"); });
        HostileHttpServer server;
        QVERIFY(server.start());
        server.setBehaviour(behaviour);
        // With no announced length the flood can only be stopped by counting the bytes as they
        // arrive.
        server.setFloodAnnouncesLength(false);
        Fixture fixture;
        auto updater = fixture.makeUpdater(QStringLiteral("0.1.0"), manualOnly,
                                           server.baseUrl().toString() + QStringLiteral("/feed.json"));
        StdoutCapture output;
        QElapsedTimer clock;
        clock.start();
        updater->checkForUpdates();
        QVERIFY(waitUntilChecked(*updater));
        output.restore();
        // The bound is the 1500 ms timeout plus 3000 ms of slack; for the drip, which keeps
        // sending, this only holds if the deadline runs from the start of the check.
        QVERIFY2(clock.elapsed() < 1500 + 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(updater->statusText(), QStringLiteral("Update check failed: ") + expectedText);
        // Staying under 32 MiB (33,554,432 bytes) shows the reader stopped the flood early instead
        // of draining it.
        QVERIFY2(server.bodyBytesSent() < 32 * 1024 * 1024, qPrintable(QString::number(server.bodyBytesSent())));
    }

    void updaterGoesAwayMidCheck()
    {
        // The check under way ends with the updater (the sanitizer build reports its task if it
        // stays behind), and the connection to the feed closes at once.
        HostileHttpServer server;
        QVERIFY(server.start());
        server.setBehaviour(HostileHttpServer::Behaviour::silent);
        Fixture fixture;
        auto updater = fixture.makeUpdater(QStringLiteral("0.1.0"), manualOnly,
                                           server.baseUrl().toString() + QStringLiteral("/feed.json"));
        updater->checkForUpdates();
        // QTRY_COMPARE waits until the silent server has received the request, so exactly one
        // connection is open when the updater is destroyed.
        QTRY_COMPARE(server.requestCount(), 1);
        QCOMPARE(server.openConnections(), 1);
        updater.reset();
        // Closing the connection after the reset is allowed up to 2 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 2000);
    }
};

QTEST_MAIN(AppUpdaterTest)
#include "tst_appupdater.moc"
