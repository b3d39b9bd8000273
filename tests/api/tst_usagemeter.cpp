/*
 * Exercises usage fetching and the usage settings view model against two local HTTP fixtures.
 * FixtureBackend answers only tokens it was told to accept, and the tests expect its usage answer
 * to be 12 of 50 actions. FixtureHttpServer runs a handler that each test scripts, which allows
 * missing keys and delays. init gives every test a fresh keychain namespace and empties both
 * fixtures, and cleanup deletes the saved token. fetcher() chains a DeviceConnectionService, which
 * reads the token saved under tokenKey, into a UsageFetchingService, and runTask drives the
 * returned task to its value or error.
 */
#include "ai/FixtureBackend.h"
#include "api/APIClientError.h"
#include "api/DeviceConnectionService.h"
#include "api/UsageFetchingService.h"
#include "core/AppNotifications.h"
#include "core/DecodingError.h"
#include "integrations/KeychainStorageService.h"
#include "support/StdoutCapture.h"
#include "support/TaskRunner.h"
#include "ui/settings/UsageSettingsViewModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace kavelo;
using kavelo::test::FixtureBackend;
using kavelo::test::runTask;

namespace {
// Keychain key under which each test saves its token; every DeviceConnectionService built by
// fetcher() is given it.
const QString tokenKey = QStringLiteral("pebvti-ydrpvh-jpgkl");

// A usage answer with every key the decoder needs, where only the action figures vary:
// usageBody(2, 50) gives actionsUsed 2 and actionsLimit 50, which the view model shows as "2 of 50
// smart actions used this month".
QByteArray usageBody(int used, int limit)
{
    return QStringLiteral(R"({"month":"2025-06","actionsUsed":%1,"actionsLimit":%2,"selectionsUsed":1,"selectionsLimit":9})")
        .arg(used)
        .arg(limit)
        .toUtf8();
}
} // namespace

class TestUsageMeter : public QObject
{
    Q_OBJECT

    FixtureBackend m_backend;
    test::FixtureHttpServer m_raw;
    std::shared_ptr<KeychainStorageService> m_keychain;
    int m_counter = 0;

    std::shared_ptr<UsageFetchingService> fetcher(const QString &base)
    {
        return std::make_shared<UsageFetchingService>(
            std::make_shared<DeviceConnectionService>(tokenKey, m_keychain, base), base);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_backend.start());
        QVERIFY(m_raw.start());
    }
    void init()
    {
        // The service name carries the process id and a per-test count, so process 4711 in its
        // third test uses "app.kavelo.tests.usage.4711.3", and neither concurrent runs nor earlier
        // tests see each other's tokens.
        m_keychain = std::make_shared<KeychainStorageService>(
            QStringLiteral("app.kavelo.tests.usage.%1.%2").arg(QCoreApplication::applicationPid()).arg(++m_counter));
        // Run before every test, so requests().constFirst() and the request counts below see only
        // this test's traffic.
        m_backend.reset();
        m_raw.clearRequests();
    }
    void cleanup() { m_keychain->deleteValue(tokenKey); }

    void usageRequestShape()
    {
        m_keychain->saveValue(QStringLiteral("good.token"), tokenKey);
        m_backend.acceptToken(QStringLiteral("good.token"));
        const auto outcome = runTask(fetcher(m_backend.baseUrl())->fetchUsage());
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->actionsUsed, 12);
        QCOMPARE(outcome.value->actionsLimit, 50);
        QCOMPARE(outcome.value->month, QStringLiteral("2025-06"));
        const auto request = m_backend.requests().constFirst();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, QByteArray("/usage"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer good.token"));
        QVERIFY(request.body.isEmpty());
        // A bodiless GET may either omit Content-Length or send zero, and both pass.
        QVERIFY(!request.hasHeader("Content-Length") || request.header("Content-Length") == "0");
    }

    // The backend never accepted "unknown.token", so the answer must be unauthorized, no
    // registration may follow, and the stored token must stay as it was.
    void unauthorizedUsageKeepsTheToken()
    {
        m_keychain->saveValue(QStringLiteral("unknown.token"), tokenKey);
        const auto outcome = runTask(fetcher(m_backend.baseUrl())->fetchUsage());
        const auto *error = outcome.errorAs<APIClientError>();
        QVERIFY(error);
        QCOMPARE(error->errorCase(), APIClientError::Case::unauthorized);
        QCOMPARE(m_backend.registrations(), 0);
        QCOMPARE(m_keychain->readValue(tokenKey), std::optional<QString>(QStringLiteral("unknown.token")));
    }

    void missingKeyFailsDecodingAndIsLogged()
    {
        m_keychain->saveValue(QStringLiteral("t"), tokenKey);
        m_raw.setHandler([](const test::FixtureHttpServer::Request &) {
            return test::FixtureHttpServer::Response::json(
                200, R"({"month":"2025-06","actionsUsed":1,"actionsLimit":2,"selectionsLimit":3})");
        });
        // Capture starts before the fetch, because exactly one log line naming the missing
        // selectionsUsed key is required.
        test::StdoutCapture log;
        const auto outcome = runTask(fetcher(m_raw.baseUrl().toString())->fetchUsage());
        QVERIFY(outcome.errorAs<DecodingError>());
        QVERIFY(log.lines().size() == 1 && log.lines().constFirst().contains(QStringLiteral("selectionsUsed")));
    }

    void usageTextStates()
    {
        m_keychain->saveValue(QStringLiteral("t"), tokenKey);
        m_backend.acceptToken(QStringLiteral("t"));
        UsageSettingsViewModel model(fetcher(m_backend.baseUrl()));
        // Created: a fetch runs at once.
        QVERIFY(model.isLoadingUsage());
        QCOMPARE(model.usageText(), QStringLiteral("Loading usage\u2026"));
        // Keeps the event loop running and polls until the fetch has settled or the timeout
        // passes.
        QTRY_VERIFY(!model.isLoadingUsage());
        QCOMPARE(model.usageText(), QStringLiteral("12 of 50 smart actions used this month"));

        // A later fetch keeps showing the earlier figures while it runs, and after it fails.
        m_backend.forgetTokens();
        test::StdoutCapture log;
        // After forgetTokens the same token is refused, so this refresh fails while the earlier
        // figures stay on screen and one log line is written.
        model.refreshUsage();
        QVERIFY(model.isLoadingUsage());
        QCOMPARE(model.usageText(), QStringLiteral("12 of 50 smart actions used this month"));
        QTRY_VERIFY(!model.isLoadingUsage());
        QCOMPARE(model.usageText(), QStringLiteral("12 of 50 smart actions used this month"));
        QCOMPARE(log.lines(), QStringList{QStringLiteral("Failed to fetch usage: This device could not be verified. "
                                                         "Please try again, and contact support if the problem persists.")});
    }

    // With no successful fetch yet, a refused token leaves the fallback text, hasUsage() false and
    // a single logged line.
    void failureWithoutEarlierAnswer()
    {
        m_keychain->saveValue(QStringLiteral("unknown"), tokenKey);
        test::StdoutCapture log;
        UsageSettingsViewModel model(fetcher(m_backend.baseUrl()));
        QTRY_VERIFY(!model.isLoadingUsage());
        QCOMPARE(model.usageText(), QStringLiteral("Usage is unavailable right now."));
        QVERIFY(!model.hasUsage());
        QCOMPARE(log.lines().size(), 1);
    }

    void newerFetchSupersedesOlder()
    {
        // The first answer is slow, the second fast: only the second may land, and the slow one
        // must not clear the loading flag or overwrite the figures when it finally arrives.
        m_keychain->saveValue(QStringLiteral("t"), tokenKey);
        // Counts the requests the raw server receives: the first answer (1 of 50) waits 600 ms,
        // and later ones (2 of 50) come at once.
        int calls = 0;
        m_raw.setHandler([&calls](const test::FixtureHttpServer::Request &) {
            ++calls;
            test::FixtureHttpServer::Response response =
                test::FixtureHttpServer::Response::json(200, calls == 1 ? usageBody(1, 50) : usageBody(2, 50));
            response.delayMilliseconds = calls == 1 ? 600 : 0;
            return response;
        });
        UsageSettingsViewModel model(fetcher(m_raw.baseUrl().toString()));
        // Waits until the fetch started by the constructor has reached the server, so the slow
        // answer is the first one.
        QTRY_COMPARE(calls, 1);
        // Two notifications in quick succession, as after two executed actions.
        AppNotifications::instance().postSmartActionExecuted();
        QTRY_COMPARE(calls, 2);
        QTRY_VERIFY(!model.isLoadingUsage());
        QCOMPARE(model.usageText(), QStringLiteral("2 of 50 smart actions used this month"));
        // The spy starts only after the second answer is shown, so it counts just what the late
        // first answer does.
        QSignalSpy changes(&model, &UsageSettingsViewModel::usageChanged);
        // 900 ms outlasts the 600 ms delay, so the first answer arrives within this wait.
        QTest::qWait(900);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(model.usageText(), QStringLiteral("2 of 50 smart actions used this month"));
    }

    // Once the model is destroyed, a notification must start no new request, and the answer
    // delayed by 300 ms must find nothing to update.
    void destroyedModelIgnoresLateAnswer()
    {
        m_keychain->saveValue(QStringLiteral("t"), tokenKey);
        m_raw.setHandler([](const test::FixtureHttpServer::Request &) {
            test::FixtureHttpServer::Response response = test::FixtureHttpServer::Response::json(200, usageBody(3, 4));
            response.delayMilliseconds = 300;
            return response;
        });
        {
            UsageSettingsViewModel model(fetcher(m_raw.baseUrl().toString()));
            // The request must be outstanding before the model leaves scope, so its answer arrives
            // after destruction.
            QTRY_COMPARE(m_raw.requests().size(), 1);
        }
        // The notification no longer reaches it, and the late answer finds it gone.
        AppNotifications::instance().postSmartActionExecuted();
        QTest::qWait(500);
        QCOMPARE(m_raw.requests().size(), 1);
    }
};

// Builds main around a QCoreApplication, since nothing here needs a window.
QTEST_GUILESS_MAIN(TestUsageMeter)
#include "tst_usagemeter.moc"
