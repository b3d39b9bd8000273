/*
 * Tests the device token lifecycle behind KaveloAPIClient. DeviceConnectionService keeps a token
 * in a keychain under tokenKey and registers the machine when none is stored. The client sends
 * that token as a Bearer header and renews it once after a 401. FixtureBackend plays the backend,
 * recording requests and counting registrations, while m_raw answers with whatever a test scripts.
 * Each test function gets its own keychain service and an empty request log, and cleanup deletes
 * the token. Later tests cover backend address rules, the environment override and how the
 * hardware identifier sent at registration is derived.
 */
#include "ai/FixtureBackend.h"
#include "api/APIClientError.h"
#include "api/APIEndpointError.h"
#include "api/BackendAddressError.h"
#include "api/BackendBaseURL.h"
#include "api/DeviceConnectionService.h"
#include "api/HardwareIdentifier.h"
#include "api/KaveloAPIClient.h"
#include "api/KaveloAPIEndpoint.h"
#include "api/NetworkTransportError.h"
#include "core/DecodingError.h"
#include "integrations/KeychainStorageService.h"
#include "platform/identity/MachineIdentity.h"
#include "support/TaskRunner.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace kavelo;
using kavelo::test::FixtureBackend;
using kavelo::test::runTask;

namespace {

// Every test reads and writes the token under this one key; tests are kept apart by the keychain
// service name, not by the key.
const QString tokenKey = QStringLiteral("pebvti-ydrpvh-jpgkl");

// The smallest payload: one system message with one text part and no response format. Tests
// compare the body sent to /assist against its toJson.
OpenAIChatCompletionPayload samplePayload()
{
    return OpenAIChatCompletionPayload{QStringLiteral("gpt-4o-mini"),
                                       {OpenAIChatMessage{QStringLiteral("system"),
                                                          {OpenAIChatMessageContent::text(QStringLiteral("hi"))}}},
                                       std::nullopt};
}

} // namespace

class TestDeviceConnection : public QObject
{
    Q_OBJECT

    FixtureBackend m_backend;
    // A server answering whatever a test scripts, for backends that break the contract.
    test::FixtureHttpServer m_raw;
    // Replaced in init and shared by every service a test builds, so the keychain is the only
    // state that carries over between service instances.
    std::shared_ptr<KeychainStorageService> m_keychain;
    int m_serviceCounter = 0;

    // A null baseURL, the default, points at the fixture backend, while any string passed in is
    // used as given. Each call builds a new service over the same keychain.
    std::shared_ptr<DeviceConnectionService> connector(QString baseURL = {})
    {
        return std::make_shared<DeviceConnectionService>(tokenKey, m_keychain,
                                                         baseURL.isNull() ? m_backend.baseUrl() : baseURL);
    }
    KaveloAPIClient client(QString baseURL = {})
    {
        const QString base = baseURL.isNull() ? m_backend.baseUrl() : baseURL;
        // The connector and the client get the same base, so registration and chat requests go to
        // one server.
        return KaveloAPIClient(connector(base), base);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_backend.start()); QVERIFY(m_raw.start()); }

    // The process id plus an ever-growing counter gives each test function, and each concurrent
    // test process, its own keychain service name.
    void init()
    {
        // A service name of its own per test function: no test sees another's token.
        m_keychain = std::make_shared<KeychainStorageService>(
            QStringLiteral("app.kavelo.tests.device.%1.%2").arg(QCoreApplication::applicationPid()).arg(++m_serviceCounter));
        m_backend.reset();
        m_raw.clearRequests();
    }
    // Only the token key is deleted; the next test uses a different service name anyway.
    void cleanup() { m_keychain->deleteValue(tokenKey); }

    void firstCompletionRegistersOnceWithoutAuthorization()
    {
        KaveloAPIClient api = client();
        const auto outcome = runTask(api.sendChatCompletion(samplePayload()));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->firstContent(), QStringLiteral("ok"));

        const auto &requests = m_backend.requests();
        // Registration comes first and happens exactly once, followed by the chat request.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].method, QByteArray("POST"));
        QCOMPARE(requests[0].target, QByteArray("/register"));
        QVERIFY(!requests[0].hasHeader("Authorization"));
        QCOMPARE(requests[0].header("Content-Type"), QByteArray("application/json"));
        const QJsonObject body = QJsonDocument::fromJson(requests[0].body).object();
        QCOMPARE(body.keys(), QStringList{QStringLiteral("hardwareId")});
        // The hardware id is 64 lowercase hex digits, the same form hardwareIdentifier gives for a
        // platform UUID.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(body[QStringLiteral("hardwareId")].toString()).hasMatch());

        const std::optional<QString> stored = m_keychain->readValue(tokenKey);
        QVERIFY(stored);
        QCOMPARE(requests[1].target, QByteArray("/assist"));
        // The chat request carries the token that registration stored, as read back from the
        // keychain.
        QCOMPARE(requests[1].header("Authorization"), "Bearer " + stored->toUtf8());
        // The payload is forwarded unchanged.
        QCOMPARE(QJsonDocument::fromJson(requests[1].body).object(), samplePayload().toJson());

        // A second client instance finds the stored token: no further registration.
        KaveloAPIClient other = client();
        QVERIFY(runTask(other.sendChatCompletion(samplePayload())).value);
        // Still one registration: the new client read the stored token instead of registering
        // again.
        QCOMPARE(m_backend.registrations(), 1);
    }

    void unauthorizedRenewsOnceAndRetries()
    {
        // The fixture backend does not know this token, so the first /assist is refused with 401.
        m_keychain->saveValue(QStringLiteral("stale.token"), tokenKey);
        KaveloAPIClient api = client();
        const auto outcome = runTask(api.sendChatCompletion(samplePayload()));
        QVERIFY(outcome.value);

        const auto &requests = m_backend.requests();
        // Exactly three requests: the refused call, one registration and one retry.
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].target, QByteArray("/assist"));
        QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer stale.token"));
        QCOMPARE(requests[1].target, QByteArray("/register"));
        QCOMPARE(requests[2].target, QByteArray("/assist"));
        const QString renewed = m_keychain->readValue(tokenKey).value_or(QString());
        QVERIFY(renewed.startsWith(QStringLiteral("dev")));
        QCOMPARE(requests[2].header("Authorization"), "Bearer " + renewed.toUtf8());
        // The retry resends the very same body.
        QCOMPARE(requests[2].body, requests[0].body);
    }

    void secondUnauthorizedSurfaces()
    {
        m_keychain->saveValue(QStringLiteral("stale.token"), tokenKey);
        // The first answer is the backend's own 401 for the unknown token; the retry gets 401 too.
        m_backend.answerAssist({401, R"({"error":"revoked"})"});
        KaveloAPIClient api = client();
        const auto outcome = runTask(api.sendChatCompletion(samplePayload()));
        const auto *error = outcome.errorAs<APIClientError>();
        QVERIFY(error);
        QCOMPARE(error->errorCase(), APIClientError::Case::unauthorized);
        QCOMPARE(error->description(), QStringLiteral("This device could not be verified. Please try again, and "
                                                      "contact support if the problem persists."));
        // Two /assist calls and one registration show that renewal happens at most once per send.
        QCOMPARE(m_backend.requestsTo("/assist").size(), 2);
        QCOMPARE(m_backend.registrations(), 1);
        // The renewed token stays: the next call starts from it.
        QVERIFY(m_keychain->readValue(tokenKey).value_or(QString()).startsWith(QStringLiteral("dev")));
    }

    void refusalsKeepTheToken_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("expected");
        QTest::addRow("403") << 403 << int(APIClientError::Case::forbidden);
        QTest::addRow("429") << 429 << int(APIClientError::Case::tooManyRequests);
        QTest::addRow("500") << 500 << int(APIClientError::Case::internalServerError);
    }
    void refusalsKeepTheToken()
    {
        QFETCH(int, status);
        QFETCH(int, expected);
        m_keychain->saveValue(QStringLiteral("good.token"), tokenKey);
        // The backend accepts this token, so the scripted status is the only refusal and nothing
        // triggers a renewal.
        m_backend.acceptToken(QStringLiteral("good.token"));
        m_backend.answerAssist({status, R"({"error":"no"})"});
        KaveloAPIClient api = client();
        const auto outcome = runTask(api.sendChatCompletion(samplePayload()));
        const auto *error = outcome.errorAs<APIClientError>();
        QVERIFY(error);
        QCOMPARE(int(error->errorCase()), expected);
        QCOMPARE(m_keychain->readValue(tokenKey), std::optional<QString>(QStringLiteral("good.token")));
        // One request: neither a retry nor a registration follows a 403, 429 or 500.
        QCOMPARE(m_backend.requests().size(), 1);
    }

    void emptyStoredTokenIsUsedThenRenewed()
    {
        // An empty string is a stored value: it is sent, refused, and only then replaced.
        m_keychain->saveValue(QString(), tokenKey);
        auto device = connector();
        const auto current = runTask(device->currentDeviceToken());
        // An empty stored value counts as a token, so currentDeviceToken returns it instead of
        // registering.
        QCOMPARE(current.value, std::optional<QString>(QString()));
        QCOMPARE(m_backend.registrations(), 0);
        // The identifier of an empty token is empty too, and it is present rather than absent.
        QCOMPARE(runTask(device->deviceIdentifier()).value, std::optional<QString>(QString()));

        KaveloAPIClient api(device, m_backend.baseUrl());
        QVERIFY(runTask(api.sendChatCompletion(samplePayload())).value);
        // The empty token is sent without registering first; the header arrives as the bare scheme
        // word.
        QCOMPARE(m_backend.requests().first().header("Authorization"), QByteArray("Bearer"));
        QCOMPARE(m_backend.registrations(), 1);
        // After the refusal, registration stored a non-empty token.
        QVERIFY(!m_keychain->readValue(tokenKey).value_or(QString()).isEmpty());
    }

    void deviceIdentifierIsTheFirstNonEmptyPiece_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("identifier");
        QTest::addRow("three pieces") << "abc.def.ghi" << "abc";
        QTest::addRow("no dot") << "abcdef" << "abcdef";
        // Empty pieces before the first dot are skipped.
        QTest::addRow("leading dots") << "..abc.def" << "abc";
        // With only dots there is no non-empty piece, so the identifier is an empty string rather
        // than absent.
        QTest::addRow("only dots") << "..." << "";
        QTest::addRow("empty") << "" << "";
    }
    void deviceIdentifierIsTheFirstNonEmptyPiece()
    {
        QFETCH(QString, token);
        QFETCH(QString, identifier);
        m_keychain->saveValue(token, tokenKey);
        QCOMPARE(runTask(connector()->deviceIdentifier()).value, std::optional<QString>(identifier));
    }

    void deviceIdentifierRegistersLazily()
    {
        const auto outcome = runTask(connector()->deviceIdentifier());
        // With no stored token, asking for the identifier registers first. The fixture's tokens
        // look like dev<n>.fixture.<hash>, numbered by registration as the last test shows, so the
        // first piece of the first token is dev1.
        QCOMPARE(outcome.value, std::optional<QString>(QStringLiteral("dev1")));
        QCOMPARE(m_backend.registrations(), 1);
    }

    void registrationFailuresStoreNothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addRow("HTML page") << QByteArray("<html><body>Welcome</body></html>");
        QTest::addRow("token missing") << QByteArray(R"({"token":"x"})");
    }
    void registrationFailuresStoreNothing()
    {
        QFETCH(QByteArray, body);
        // Every request gets status 200 and the row's body. Assigning headers replaces the JSON
        // content type with text/html.
        m_raw.setHandler([body](const test::FixtureHttpServer::Request &) {
            test::FixtureHttpServer::Response response = test::FixtureHttpServer::Response::json(200, body);
            response.headers = {{"Content-Type", "text/html"}};
            return response;
        });
        KaveloAPIClient api = client(m_raw.baseUrl().toString());
        const auto outcome = runTask(api.sendChatCompletion(samplePayload()));
        QVERIFY(outcome.errorAs<DecodingError>());
        // Only the registration was attempted, because its failure ends the send before any
        // /assist.
        QCOMPARE(m_raw.requests().size(), 1);
        // Nothing is stored from an answer that did not decode.
        QVERIFY(!m_keychain->readValue(tokenKey));
    }

    void noBackendRunning()
    {
        // A port that was free a moment ago: nothing listens there.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        // Closing the listener frees the port, so the connection below is refused.
        probe.close();
        KaveloAPIClient api = client(base);
        const auto outcome = runTask(api.sendChatCompletion(samplePayload()));
        const auto *error = outcome.errorAs<NetworkTransportError>();
        QVERIFY(error);
        QCOMPARE(error->description(), QStringLiteral("Could not connect to the server."));
        // A failed registration leaves no token behind.
        QVERIFY(!m_keychain->readValue(tokenKey));
    }

    void plainHttpOnlyToLoopback_data()
    {
        // Plain http is refused unless the host is loopback, by address or by the name localhost;
        // https is accepted for any host.
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("refused");
        QTest::addRow("remote http") << "http://backend.example.com" << true;
        QTest::addRow("remote http by address") << "http://192.0.2.7:8787" << true;
        QTest::addRow("remote https") << "https://backend.example.com" << false;
        QTest::addRow("loopback v4") << "http://127.0.0.1:8787" << false;
        QTest::addRow("loopback v6") << "http://[::1]:8787" << false;
        QTest::addRow("localhost") << "http://localhost:8787" << false;
    }
    void plainHttpOnlyToLoopback()
    {
        QFETCH(QString, base);
        QFETCH(bool, refused);
        bool threw = false;
        try {
            const KaveloAPIEndpoint endpoint = KaveloAPIEndpoint::usage(base, QStringLiteral("secret"));
            // Accepted addresses are used as given, with the path appended.
            QCOMPARE(endpoint.makeRequest().request.url().toString(), base + QStringLiteral("/usage"));
        } catch (const BackendAddressError &error) {
            threw = true;
            // The error message names the refused address.
            QVERIFY(error.description().contains(base));
        }
        QCOMPARE(threw, refused);
    }

    void remotePlainHttpSendsNothing()
    {
        m_keychain->saveValue(QStringLiteral("good.token"), tokenKey);
        KaveloAPIClient api = client(QStringLiteral("http://backend.example.com"));
        // The address is refused even when a token is already stored.
        QVERIFY(runTask(api.sendChatCompletion(samplePayload())).errorAs<BackendAddressError>());
        // A token-less device does not even register over such an address.
        m_keychain->deleteValue(tokenKey);
        QVERIFY(runTask(api.sendChatCompletion(samplePayload())).errorAs<BackendAddressError>());
        // Registration was refused as well, so no token was stored.
        QVERIFY(!m_keychain->readValue(tokenKey));
    }

    void notAnAddressIsBaseUrlMissing()
    {
        m_keychain->saveValue(QStringLiteral("good.token"), tokenKey);
        KaveloAPIClient api = client(QStringLiteral("backend"));
        // A string without a scheme is not an address at all, so it fails as a missing base URL
        // rather than as a refused address.
        const auto *error = runTask(api.sendChatCompletion(samplePayload())).errorAs<APIEndpointError>();
        QVERIFY(error);
        QCOMPARE(error->description(), QStringLiteral("Base URL is missing."));
    }

    void backendAddressFromEnvironment()
    {
        qputenv("KAVELO_BACKEND_URL", "https://backend.example.com/");
        // A trailing slash in the variable is dropped.
        QCOMPARE(kaveloBackendBaseURL(), QStringLiteral("https://backend.example.com"));
        // Unsetting restores the environment for later tests and exercises the fallback, a
        // compile-time default.
        qunsetenv("KAVELO_BACKEND_URL");
        QCOMPARE(kaveloBackendBaseURL(), QStringLiteral(KAVELO_TEST_DEFAULT_BACKEND_URL));
    }

    void hardwareIdentifierRule()
    {
        // A platform UUID is hashed into 64 lowercase hex digits; comparing the exact digest pins
        // the rule down.
        QCOMPARE(hardwareIdentifier(QStringLiteral("ABC-123")),
                 QStringLiteral("4d156d7bc9c38c000aa1e5b06e46e1f40cafe651f3cabfae9bad48803baf17bf"));
        // Without a platform UUID: a fresh random UUID each time, uppercase, unhashed.
        const QString first = hardwareIdentifier(std::nullopt);
        const QString second = hardwareIdentifier(std::nullopt);
        // Two calls without a UUID must differ, since each draws a fresh random UUID.
        QVERIFY(first != second);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(first).hasMatch());
        // The machine's own identifier is stable across registrations.
        QCOMPARE(machineHardwareIdentifier(), machineHardwareIdentifier());
    }

    void appSpecificMachineId()
    {
        // Checked against an independent computation of the rule (Python's hmac and uuid).
        QCOMPARE(MachineIdentity::appSpecificId("3d1219c7c4c5404aaa1f6d2a48adfda4", QStringLiteral("app.kavelo.Kavelo")),
                 std::optional<QString>(QStringLiteral("b2350dd5-e388-4172-9938-d550f565058c")));
        QCOMPARE(hardwareIdentifier(QStringLiteral("b2350dd5-e388-4172-9938-d550f565058c")),
                 QStringLiteral("a32a8d82baa077dbe8aed9265430fa55ca2a954cb3421d428536e7d41e42b315"));
        // appSpecificId gives no identifier for each of these three machine ids.
        QVERIFY(!MachineIdentity::appSpecificId("", QStringLiteral("app.kavelo.Kavelo")));
        QVERIFY(!MachineIdentity::appSpecificId("uninitialized", QStringLiteral("app.kavelo.Kavelo")));
        QVERIFY(!MachineIdentity::appSpecificId("00000000000000000000000000000000", QStringLiteral("app.kavelo.Kavelo")));

        QTemporaryDir dir;
        // A missing machine-id file gives no identifier rather than an error.
        QVERIFY(!MachineIdentity::appSpecificMachineId(QStringLiteral("app.kavelo.Kavelo"), dir.filePath(QStringLiteral("absent"))));
        QFile file(dir.filePath(QStringLiteral("machine-id")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The trailing newline is ignored, so the file yields the same identifier as the bare
        // string above.
        file.write("3d1219c7c4c5404aaa1f6d2a48adfda4\n");
        file.close();
        QCOMPARE(MachineIdentity::appSpecificMachineId(QStringLiteral("app.kavelo.Kavelo"), file.fileName()),
                 std::optional<QString>(QStringLiteral("b2350dd5-e388-4172-9938-d550f565058c")));
    }

    void registrationSendsTheSameIdentifierEveryTime()
    {
        auto device = connector();
        QVERIFY(runTask(device->renewDeviceToken()).value);
        // Renewal registers every time it is asked.
        QVERIFY(runTask(device->renewDeviceToken()).value);
        const auto registrations = m_backend.requestsTo("/register");
        QCOMPARE(registrations.size(), 2);
        // Both registrations send byte-identical bodies, so the hardware id does not change
        // between calls.
        QCOMPARE(registrations[0].body, registrations[1].body);
        // The stored token is the second one issued, built from the registration count and the
        // qHash of the body.
        QCOMPARE(m_keychain->readValue(tokenKey), std::optional<QString>(QStringLiteral("dev2.fixture.%1").arg(qHash(registrations[1].body))));
    }
};

QTEST_GUILESS_MAIN(TestDeviceConnection)
#include "tst_deviceconnection.moc"
