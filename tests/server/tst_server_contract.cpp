// The device / assist / usage contract over real HTTP on loopback, against a fake model endpoint.
// The same suite runs on SQLite and, with KAVELO_TEST_BACKEND=postgres, on the PostgreSQL server
// named by KAVELO_TEST_POSTGRES_URL (see tests/server/with-postgres).
#include "FakeClock.h"
#include "FakeUpstream.h"
#include "TestHttpClient.h"

#include "server/AssistPayload.h"
#include "server/Database.h"
#include "server/KaveloServer.h"
#include "server/SchemaMigrations.h"
#include "server/SqliteDatabase.h"

#include <boost/asio.hpp>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <future>
#include <latch>
#include <sstream>

using namespace kavelo;
using namespace std::chrono_literals;

namespace {

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

QJsonObject jsonObject(const std::string &text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

std::string fixture(const char *name)
{
    std::ifstream file(std::string(KAVELO_SERVER_FIXTURES "/") + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::chrono::system_clock::time_point utc(int year, unsigned month, unsigned day, int hour, int minute, int second)
{
    return std::chrono::sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}}
           + std::chrono::hours{hour} + std::chrono::minutes{minute} + std::chrono::seconds{second};
}

const std::string kUpstreamKey = "sk-test-upstream-key-7f3a91";

} // namespace

class ServerContractTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void registrationHandsOutToken();
    void registrationRejectsBadInput_data();
    void registrationRejectsBadInput();
    void registrationIsRateLimited();
    void renewalKeepsDeviceIdAndRevokesOldToken();
    void requestsWithoutValidTokenAreRejected_data();
    void requestsWithoutValidTokenAreRejected();
    void unknownPathsAndMethods_data();
    void unknownPathsAndMethods();
    void assistPassesCompletionThrough();
    void assistRejectsMalformedPayload_data();
    void assistRejectsMalformedPayload();
    void usageCountsSelectionsAndActionsApart();
    void allowanceEndsAtLimit();
    void failedUpstreamIsNotCounted_data();
    void failedUpstreamIsNotCounted();
    void slowUpstreamTimesOutWhileOthersAreServed();
    void newMonthStartsFromZero();
    void parallelRequestsAtLimitTakeExactlyTheAllowance_data();
    void parallelRequestsAtLimitTakeExactlyTheAllowance();
    void parallelFailuresGiveTheirUnitsBack();
    void instancesSharingStorageAgree();
    void oversizedBodiesAreRefused();
    void slowClientIsDisconnectedWithoutBlockingOthers();
    void malformedHttpIsAnswered400();
    void storageLockAnswers503();
    void upstreamCertificateIsVerified();
    void servesHttpsWithConfiguredCertificate();
    void logHoldsOneLinePerRequestAndNoSecrets();

private:
    ServerSettings baseSettings() const;
    std::unique_ptr<KaveloServer> makeServer(const ServerSettings &settings);
    void startServer(const std::function<void(ServerSettings &)> &adjust = {});
    TestHttpClient client() const { return TestHttpClient(m_server->port()); }
    std::string freshHardwareId();
    QJsonObject usageOf(const std::string &token);

    bool m_postgres = false;
    std::string m_postgresUrl;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::string m_databaseLocation;
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<FakeUpstream> m_upstream;
    std::unique_ptr<KaveloServer> m_server;
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
    int m_hardwareCounter = 0;
};

void ServerContractTest::initTestCase()
{
    m_postgres = qgetenv("KAVELO_TEST_BACKEND") == "postgres";
    if (m_postgres) {
        m_postgresUrl = qgetenv("KAVELO_TEST_POSTGRES_URL").toStdString();
        QVERIFY2(!m_postgresUrl.empty(),
                 "KAVELO_TEST_BACKEND=postgres needs KAVELO_TEST_POSTGRES_URL (run through tests/server/with-postgres)");
    }
    qInfo("storage backend: %s", m_postgres ? "postgresql" : "sqlite");
}

void ServerContractTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_databaseLocation = m_postgres ? m_postgresUrl
                                    : m_dir->filePath(QStringLiteral("kavelo-server.sqlite3")).toStdString();
    m_clock = std::make_shared<FakeClock>(utc(2025, 6, 14, 12, 0, 0));
    m_upstream = std::make_unique<FakeUpstream>();
    {
        std::lock_guard lock(m_logMutex);
        m_log.clear();
    }
    if (m_postgres) {
        // Every test starts from empty tables; the schema comes from a server's migration run.
        auto database = Database::open(m_postgresUrl, 1, 5000ms);
        SchemaMigrations::apply(*database);
        database->execute("TRUNCATE monthly_usage, registration_attempts, devices");
    }
}

void ServerContractTest::cleanup()
{
    m_server.reset();
    m_upstream.reset();
    m_dir.reset();
}

ServerSettings ServerContractTest::baseSettings() const
{
    ServerSettings settings;
    settings.listenHost = "127.0.0.1";
    settings.listenPort = 0;
    settings.database = m_databaseLocation;
    settings.upstreamUrl = m_upstream->baseUrl();
    settings.upstreamKey = kUpstreamKey;
    settings.modelMap = {{"gpt-4o", "llava-local"}};
    settings.actionsLimit = 5;
    settings.selectionsLimit = 7;
    settings.registerRate = 1000;
    settings.threads = 4;
    settings.upstreamTimeout = 2s;
    settings.headerTimeout = 2s;
    settings.bodyTimeout = 5s;
    settings.storageTimeout = 1s;
    return settings;
}

std::unique_ptr<KaveloServer> ServerContractTest::makeServer(const ServerSettings &settings)
{
    auto server = std::make_unique<KaveloServer>(settings, m_clock, [this](std::string_view line) {
        std::lock_guard lock(m_logMutex);
        m_log.emplace_back(line);
    });
    server->start();
    return server;
}

void ServerContractTest::startServer(const std::function<void(ServerSettings &)> &adjust)
{
    ServerSettings settings = baseSettings();
    if (adjust)
        adjust(settings);
    m_server = makeServer(settings);
}

std::string ServerContractTest::freshHardwareId()
{
    // 64 hex digits like the app's, distinct per test and per call.
    char text[65];
    std::snprintf(text, sizeof text, "%032x%032x", unsigned(QDateTime::currentMSecsSinceEpoch() & 0xffffffff),
                  unsigned(++m_hardwareCounter));
    return std::string(text);
}

QJsonObject ServerContractTest::usageOf(const std::string &token)
{
    const TestResponse response = client().usage(token);
    if (response.status != 200)
        qWarning("usage answered %u: %s", response.status, response.body.c_str());
    return jsonObject(response.body);
}

void ServerContractTest::registrationHandsOutToken()
{
    startServer();
    const TestResponse response = client().registerDevice(freshHardwareId());
    QCOMPARE(response.status, 200u);
    QCOMPARE(q(response.header("content-type")), QStringLiteral("application/json"));
    const QString token = jsonObject(response.body).value(QStringLiteral("deviceToken")).toString();
    // "<public id>.<secret>": the app shows the part before the first "." as the Device ID.
    const QStringList parts = token.split(QLatin1Char('.'));
    QCOMPARE(parts.size(), 2);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                .match(parts[0]).hasMatch());
    QCOMPARE(parts[1].size(), 43); // 256 bits, base64url

    const QJsonObject usage = usageOf(token.toStdString());
    QCOMPARE(usage.value(QStringLiteral("month")).toString(), QStringLiteral("2025-06"));
    QCOMPARE(usage.value(QStringLiteral("actionsUsed")).toInt(-1), 0);
    QCOMPARE(usage.value(QStringLiteral("actionsLimit")).toInt(), 5);
    QCOMPARE(usage.value(QStringLiteral("selectionsUsed")).toInt(-1), 0);
    QCOMPARE(usage.value(QStringLiteral("selectionsLimit")).toInt(), 7);
}

void ServerContractTest::registrationRejectsBadInput_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addRow("not JSON") << QByteArray("{\"hardwareId\": ");
    QTest::addRow("array") << QByteArray("[{\"hardwareId\":\"abc\"}]");
    QTest::addRow("no body") << QByteArray();
    QTest::addRow("missing key") << QByteArray("{\"hardware\":\"abc\"}");
    QTest::addRow("empty id") << QByteArray("{\"hardwareId\":\"\"}");
    QTest::addRow("number") << QByteArray("{\"hardwareId\":42}");
    QTest::addRow("null") << QByteArray("{\"hardwareId\":null}");
    QTest::addRow("object") << QByteArray("{\"hardwareId\":{\"id\":\"abc\"}}");
    QTest::addRow("huge id") << QByteArray("{\"hardwareId\":\"" + QByteArray(100000, 'a') + "\"}");
}

void ServerContractTest::registrationRejectsBadInput()
{
    QFETCH(QByteArray, body);
    startServer();
    const TestResponse response = client().request("POST", "/register", body.toStdString());
    QCOMPARE(response.status, 400u);
    QVERIFY(jsonObject(response.body).value(QStringLiteral("error")).isString());
    // Nothing was stored: the server still works and no device appeared.
    QCOMPARE(client().registerDevice(freshHardwareId()).status, 200u);
}

void ServerContractTest::registrationIsRateLimited()
{
    startServer([](ServerSettings &settings) { settings.registerRate = 3; });
    for (int i = 0; i < 3; ++i)
        QCOMPARE(client().registerDevice(freshHardwareId()).status, 200u);
    QCOMPARE(client().registerDevice(freshHardwareId()).status, 429u);
    m_clock->advance(61s);
    QCOMPARE(client().registerDevice(freshHardwareId()).status, 200u);
}

void ServerContractTest::renewalKeepsDeviceIdAndRevokesOldToken()
{
    startServer();
    const std::string hardwareId = freshHardwareId();
    const std::string first = client().newToken(hardwareId);
    QVERIFY(!first.empty());
    QCOMPARE(client().assist(first, fixture("action-request.json")).status, 200u);

    const std::string second = client().newToken(hardwareId);
    QVERIFY(!second.empty());
    QVERIFY(second != first);
    QCOMPARE(q(second.substr(0, second.find('.'))), q(first.substr(0, first.find('.'))));

    QCOMPARE(client().usage(first).status, 401u);
    QCOMPARE(client().assist(first, fixture("action-request.json")).status, 401u);
    // The count belongs to the device, not to the token.
    QCOMPARE(usageOf(second).value(QStringLiteral("actionsUsed")).toInt(), 1);

    const std::string other = client().newToken(freshHardwareId());
    QVERIFY(other.substr(0, other.find('.')) != first.substr(0, first.find('.')));
}

void ServerContractTest::requestsWithoutValidTokenAreRejected_data()
{
    QTest::addColumn<QByteArray>("authorization"); // "<none>" sends no header; TOKEN is replaced
    QTest::addRow("no header") << QByteArray("<none>");
    QTest::addRow("empty") << QByteArray("");
    QTest::addRow("basic scheme") << QByteArray("Basic dXNlcjpwYXNz");
    QTest::addRow("bearer without token") << QByteArray("Bearer ");
    QTest::addRow("garbage token") << QByteArray("Bearer abc.def");
    QTest::addRow("token without scheme") << QByteArray("TOKEN");
    QTest::addRow("wrong secret") << QByteArray("WRONGSECRET");
    QTest::addRow("unknown device") << QByteArray("UNKNOWNDEVICE");
    QTest::addRow("token with trailing bytes") << QByteArray("Bearer TOKENx");
}

void ServerContractTest::requestsWithoutValidTokenAreRejected()
{
    QFETCH(QByteArray, authorization);
    startServer();
    const std::string token = client().newToken(freshHardwareId());
    std::string header = authorization.toStdString();
    if (header == "WRONGSECRET")
        header = "Bearer " + token.substr(0, token.size() - 4) + "AAAA";
    else if (header == "UNKNOWNDEVICE")
        header = "Bearer 00000000-0000-4000-8000-000000000000" + token.substr(token.find('.'));
    else if (const auto at = header.find("TOKEN"); at != std::string::npos)
        header.replace(at, 5, token);

    std::map<std::string, std::string> headers;
    if (header != "<none>")
        headers["Authorization"] = header;
    const TestResponse usage = client().request("GET", "/usage", {}, headers);
    QCOMPARE(usage.status, 401u);
    QCOMPARE(q(usage.header("www-authenticate")), QStringLiteral("Bearer"));
    QCOMPARE(client().request("POST", "/assist", fixture("action-request.json"), headers).status, 401u);
    QCOMPARE(m_upstream->requestCount(), 0);
    QCOMPARE(usageOf(token).value(QStringLiteral("actionsUsed")).toInt(-1), 0);
}

void ServerContractTest::unknownPathsAndMethods_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<unsigned>("status");
    QTest::addRow("unknown path") << QByteArray("GET") << QByteArray("/nothing-here") << 404u;
    QTest::addRow("root") << QByteArray("GET") << QByteArray("/") << 404u;
    QTest::addRow("path below endpoint") << QByteArray("POST") << QByteArray("/assist/extra") << 404u;
    QTest::addRow("register by GET") << QByteArray("GET") << QByteArray("/register") << 405u;
    QTest::addRow("usage by POST") << QByteArray("POST") << QByteArray("/usage") << 405u;
    QTest::addRow("usage with query") << QByteArray("GET") << QByteArray("/usage?x=1") << 401u;
}

void ServerContractTest::unknownPathsAndMethods()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(unsigned, status);
    startServer();
    QCOMPARE(client().request(method.toStdString(), target.toStdString(), method == "POST" ? "{}" : "").status, status);
}

void ServerContractTest::assistPassesCompletionThrough()
{
    startServer();
    const std::string token = client().newToken(freshHardwareId());
    const std::string completion = R"({"id":"x","choices":[{"message":{"content":"Caf\u00e9 \/ done"}}],"z":1})";
    m_upstream->setCompletion(completion);

    const TestResponse response = client().assist(token, fixture("action-request.json"));
    QCOMPARE(response.status, 200u);
    QCOMPARE(q(response.body), q(completion)); // byte for byte, escapes and all
    QCOMPARE(q(response.header("content-type")), QStringLiteral("application/json"));

    QCOMPARE(q(m_upstream->lastTarget()), QStringLiteral("/v1/chat/completions"));
    QCOMPARE(q(m_upstream->lastAuthorization()), q("Bearer " + kUpstreamKey));
    // The mapped model replaces the requested one; everything else arrives unchanged.
    QJsonObject sent = jsonObject(m_upstream->lastBody());
    QCOMPARE(sent.value(QStringLiteral("model")).toString(), QStringLiteral("llava-local"));
    QJsonObject original = jsonObject(fixture("action-request.json"));
    sent.remove(QStringLiteral("model"));
    original.remove(QStringLiteral("model"));
    QCOMPARE(sent, original);

    // An unmapped model travels as the app wrote the body.
    const TestResponse selection = client().assist(token, fixture("selection-request.json"));
    QCOMPARE(selection.status, 200u);
    QCOMPARE(q(m_upstream->lastBody()), q(fixture("selection-request.json")));
}

void ServerContractTest::assistRejectsMalformedPayload_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addRow("not JSON") << QByteArray("model=gpt-4o");
    QTest::addRow("truncated JSON") << QByteArray("{\"model\":\"gpt-4o\",\"messages\":[");
    QTest::addRow("array") << QByteArray("[{\"model\":\"gpt-4o\"}]");
    QTest::addRow("empty body") << QByteArray();
    QTest::addRow("no model") << QByteArray("{\"messages\":[{\"role\":\"user\",\"content\":\"hi\"}]}");
    QTest::addRow("model not a string") << QByteArray("{\"model\":4,\"messages\":[{\"role\":\"user\",\"content\":\"hi\"}]}");
    QTest::addRow("no messages") << QByteArray("{\"model\":\"gpt-4o\"}");
    QTest::addRow("empty messages") << QByteArray("{\"model\":\"gpt-4o\",\"messages\":[]}");
    QTest::addRow("message not an object") << QByteArray("{\"model\":\"gpt-4o\",\"messages\":[\"hi\"]}");
    QTest::addRow("message without role") << QByteArray("{\"model\":\"gpt-4o\",\"messages\":[{\"content\":\"hi\"}]}");
    QTest::addRow("streaming") << QByteArray("{\"model\":\"gpt-4o\",\"stream\":true,\"messages\":[{\"role\":\"user\",\"content\":\"hi\"}]}");
    QTest::addRow("deeply nested") << QByteArray(QByteArray(5000, '[') + QByteArray(5000, ']'));
}

void ServerContractTest::assistRejectsMalformedPayload()
{
    QFETCH(QByteArray, body);
    startServer();
    const std::string token = client().newToken(freshHardwareId());
    QCOMPARE(client().assist(token, body.toStdString()).status, 400u);
    QCOMPARE(m_upstream->requestCount(), 0);
    const QJsonObject usage = usageOf(token);
    QCOMPARE(usage.value(QStringLiteral("actionsUsed")).toInt(-1), 0);
    QCOMPARE(usage.value(QStringLiteral("selectionsUsed")).toInt(-1), 0);
}

void ServerContractTest::usageCountsSelectionsAndActionsApart()
{
    startServer();
    const std::string token = client().newToken(freshHardwareId());
    QCOMPARE(client().assist(token, fixture("selection-request.json")).status, 200u);
    QCOMPARE(client().assist(token, fixture("selection-request.json")).status, 200u);
    QCOMPARE(client().assist(token, fixture("action-request.json")).status, 200u);

    // The selection prompt with one character changed is an ordinary action.
    std::string altered = fixture("selection-request.json");
    altered.replace(altered.find("You select"), 10, "You choose");
    QCOMPARE(client().assist(token, altered).status, 200u);

    const QJsonObject usage = usageOf(token);
    QCOMPARE(usage.size(), 5);
    QCOMPARE(usage.value(QStringLiteral("selectionsUsed")).toInt(), 2);
    QCOMPARE(usage.value(QStringLiteral("actionsUsed")).toInt(), 2);

    // Another device's counts are its own.
    const std::string other = client().newToken(freshHardwareId());
    QCOMPARE(usageOf(other).value(QStringLiteral("actionsUsed")).toInt(-1), 0);
}

void ServerContractTest::allowanceEndsAtLimit()
{
    startServer([](ServerSettings &settings) {
        settings.actionsLimit = 2;
        settings.selectionsLimit = 1;
    });
    const std::string token = client().newToken(freshHardwareId());
    QCOMPARE(client().assist(token, fixture("action-request.json")).status, 200u);
    QCOMPARE(client().assist(token, fixture("action-request.json")).status, 200u);
    QCOMPARE(client().assist(token, fixture("action-request.json")).status, 429u);
    QCOMPARE(client().assist(token, fixture("selection-request.json")).status, 200u);
    QCOMPARE(client().assist(token, fixture("selection-request.json")).status, 429u);
    QCOMPARE(m_upstream->requestCount(), 3);
    const QJsonObject usage = usageOf(token);
    QCOMPARE(usage.value(QStringLiteral("actionsUsed")).toInt(), 2);
    QCOMPARE(usage.value(QStringLiteral("selectionsUsed")).toInt(), 1);
}

void ServerContractTest::failedUpstreamIsNotCounted_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<unsigned>("status");
    QTest::addRow("500") << int(FakeUpstream::Behaviour::status) << 500u;
    QTest::addRow("400") << int(FakeUpstream::Behaviour::status) << 400u;
    QTest::addRow("401 bad key") << int(FakeUpstream::Behaviour::status) << 401u;
    QTest::addRow("429 provider limit") << int(FakeUpstream::Behaviour::status) << 429u;
    QTest::addRow("garbage body") << int(FakeUpstream::Behaviour::garbageBody) << 0u;
    QTest::addRow("not HTTP") << int(FakeUpstream::Behaviour::notHttp) << 0u;
    QTest::addRow("connection closed") << int(FakeUpstream::Behaviour::closeConnection) << 0u;
    QTest::addRow("upstream down") << -1 << 0u;
}

void ServerContractTest::failedUpstreamIsNotCounted()
{
    QFETCH(int, behaviour);
    QFETCH(unsigned, status);
    std::string downUrl;
    if (behaviour < 0) {
        // A port that was just free: nothing listens there.
        boost::asio::io_context ioc;
        boost::asio::ip::tcp::acceptor probe(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
        downUrl = "http://127.0.0.1:" + std::to_string(probe.local_endpoint().port()) + "/v1";
    }
    startServer([&](ServerSettings &settings) {
        if (!downUrl.empty())
            settings.upstreamUrl = downUrl;
    });
    if (behaviour >= 0)
        m_upstream->setBehaviour(FakeUpstream::Behaviour(behaviour), status);

    const std::string token = client().newToken(freshHardwareId());
    for (int i = 0; i < 3; ++i) {
        const TestResponse response = client().assist(token, fixture("action-request.json"));
        QCOMPARE(response.status, 502u);
        QVERIFY(response.body.find(kUpstreamKey) == std::string::npos);
        QVERIFY(response.body.find("upstream failure") == std::string::npos); // upstream's own body stays inside
    }
    QCOMPARE(usageOf(token).value(QStringLiteral("actionsUsed")).toInt(-1), 0);

    if (behaviour >= 0) {
        m_upstream->setBehaviour(FakeUpstream::Behaviour::complete);
        QCOMPARE(client().assist(token, fixture("action-request.json")).status, 200u);
        QCOMPARE(usageOf(token).value(QStringLiteral("actionsUsed")).toInt(), 1);
    }
}

void ServerContractTest::slowUpstreamTimesOutWhileOthersAreServed()
{
    startServer([](ServerSettings &settings) { settings.upstreamTimeout = 400ms; });
    const std::string token = client().newToken(freshHardwareId());
    m_upstream->setDelay(1500ms);

    auto slow = std::async(std::launch::async, [&] {
        const auto started = std::chrono::steady_clock::now();
        const TestResponse response = client().assist(token, fixture("action-request.json"));
        return std::make_pair(response.status, std::chrono::steady_clock::now() - started);
    });
    std::this_thread::sleep_for(100ms);
    const auto started = std::chrono::steady_clock::now();
    QCOMPARE(client().usage(token).status, 200u);
    QVERIFY(std::chrono::steady_clock::now() - started < 300ms);

    const auto [status, took] = slow.get();
    QCOMPARE(status, 502u);
    QVERIFY(took >= 380ms);
    QVERIFY(took < 1400ms);
    QCOMPARE(usageOf(token).value(QStringLiteral("actionsUsed")).toInt(-1), 0);
}

void ServerContractTest::newMonthStartsFromZero()
{
    m_clock->set(utc(2025, 1, 31, 23, 59, 58));
    startServer([](ServerSettings &settings) { settings.actionsLimit = 2; });
    const std::string token = client().newToken(freshHardwareId());
    QCOMPARE(client().assist(token, fixture("action-request.json")).status, 200u);
    QCOMPARE(client().assist(token, fixture("action-request.json")).status, 200u);
    QCOMPARE(client().assist(token, fixture("action-request.json")).status, 429u);
    QCOMPARE(usageOf(token).value(QStringLiteral("month")).toString(), QStringLiteral("2025-01"));

    m_clock->set(utc(2025, 2, 1, 0, 0, 0));
    QJsonObject usage = usageOf(token);
    QCOMPARE(usage.value(QStringLiteral("month")).toString(), QStringLiteral("2025-02"));
    QCOMPARE(usage.value(QStringLiteral("actionsUsed")).toInt(-1), 0);
    QCOMPARE(client().assist(token, fixture("action-request.json")).status, 200u);
    QCOMPARE(usageOf(token).value(QStringLiteral("actionsUsed")).toInt(), 1);

    // December rolls into the next year.
    m_clock->set(utc(2025, 12, 31, 23, 59, 59));
    QCOMPARE(usageOf(token).value(QStringLiteral("month")).toString(), QStringLiteral("2025-12"));
    m_clock->advance(1s);
    QCOMPARE(usageOf(token).value(QStringLiteral("month")).toString(), QStringLiteral("2026-01"));
}

void ServerContractTest::parallelRequestsAtLimitTakeExactlyTheAllowance_data()
{
    QTest::addColumn<bool>("selection");
    QTest::addColumn<int>("limit");
    QTest::addRow("actions") << false << 5;
    QTest::addRow("selections") << true << 7;
}

void ServerContractTest::parallelRequestsAtLimitTakeExactlyTheAllowance()
{
    QFETCH(bool, selection);
    QFETCH(int, limit);
    startServer();
    const std::string token = client().newToken(freshHardwareId());
    // The upstream takes a moment, so all requests hold reservations at the same time.
    m_upstream->setDelay(50ms);
    const std::string body = fixture(selection ? "selection-request.json" : "action-request.json");

    constexpr int kRequests = 32;
    std::latch go(kRequests);
    std::vector<unsigned> statuses(kRequests);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRequests; ++i) {
        threads.emplace_back([&, i] {
            go.arrive_and_wait();
            statuses[i] = client().assist(token, body).status;
        });
    }
    for (auto &thread : threads)
        thread.join();

    QCOMPARE(int(std::count(statuses.begin(), statuses.end(), 200u)), limit);
    QCOMPARE(int(std::count(statuses.begin(), statuses.end(), 429u)), kRequests - limit);
    QCOMPARE(m_upstream->requestCount(), limit);
    const QJsonObject usage = usageOf(token);
    QCOMPARE(usage.value(selection ? QStringLiteral("selectionsUsed") : QStringLiteral("actionsUsed")).toInt(), limit);
}

void ServerContractTest::parallelFailuresGiveTheirUnitsBack()
{
    startServer([](ServerSettings &settings) { settings.actionsLimit = 20; });
    const std::string token = client().newToken(freshHardwareId());
    m_upstream->setBehaviour(FakeUpstream::Behaviour::alternate);
    m_upstream->setDelay(20ms);

    constexpr int kRequests = 32;
    std::latch go(kRequests);
    std::vector<unsigned> statuses(kRequests);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRequests; ++i) {
        threads.emplace_back([&, i] {
            go.arrive_and_wait();
            statuses[i] = client().assist(token, fixture("action-request.json")).status;
        });
    }
    for (auto &thread : threads)
        thread.join();

    const int succeeded = int(std::count(statuses.begin(), statuses.end(), 200u));
    const int failed = int(std::count(statuses.begin(), statuses.end(), 502u));
    const int refused = int(std::count(statuses.begin(), statuses.end(), 429u));
    QCOMPARE(succeeded + failed + refused, kRequests);
    QVERIFY(succeeded >= 1);
    QVERIFY(succeeded <= 20);
    // Every answer the app saw as a success is counted, nothing else.
    QCOMPARE(usageOf(token).value(QStringLiteral("actionsUsed")).toInt(), succeeded);
}

void ServerContractTest::instancesSharingStorageAgree()
{
    startServer();
    auto second = makeServer(baseSettings());
    TestHttpClient a(m_server->port());
    TestHttpClient b(second->port());

    const std::string hardwareId = freshHardwareId();
    const std::string first = a.newToken(hardwareId);
    QCOMPARE(b.usage(first).status, 200u);
    const std::string renewed = b.newToken(hardwareId);
    QCOMPARE(a.usage(first).status, 401u);
    QCOMPARE(a.usage(renewed).status, 200u);

    m_upstream->setDelay(30ms);
    constexpr int kRequests = 32;
    std::latch go(kRequests);
    std::vector<unsigned> statuses(kRequests);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRequests; ++i) {
        threads.emplace_back([&, i] {
            go.arrive_and_wait();
            statuses[i] = (i % 2 ? a : b).assist(renewed, fixture("action-request.json")).status;
        });
    }
    for (auto &thread : threads)
        thread.join();
    QCOMPARE(int(std::count(statuses.begin(), statuses.end(), 200u)), 5);
    QCOMPARE(int(std::count(statuses.begin(), statuses.end(), 429u)), kRequests - 5);
    QCOMPARE(jsonObject(b.usage(renewed).body).value(QStringLiteral("actionsUsed")).toInt(), 5);
}

void ServerContractTest::oversizedBodiesAreRefused()
{
    startServer([](ServerSettings &settings) { settings.maxBody = 1 << 20; });
    const std::string token = client().newToken(freshHardwareId());

    // Announced too large: refused after the header, before any body byte is read.
    {
        boost::asio::io_context ioc;
        boost::asio::ip::tcp::socket socket(ioc);
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), m_server->port()});
        const std::string header = "POST /assist HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token
                                   + "\r\nContent-Type: application/json\r\nContent-Length: 104857600\r\n\r\n";
        boost::asio::write(socket, boost::asio::buffer(header));
        std::string answer(512, '\0');
        const std::size_t n = socket.read_some(boost::asio::buffer(answer));
        QVERIFY2(answer.substr(0, n).starts_with("HTTP/1.1 413"), answer.c_str());
    }

    // 100 MB actually sent: still a clean 413.
    std::string huge = fixture("action-request.json");
    huge.insert(huge.size() - 1, ",\"padding\":\"" + std::string(100u << 20, 'x') + "\"");
    QCOMPARE(client().assist(token, huge).status, 413u);

    // Chunked, without a length: the limit applies while reading.
    const TestResponse chunked = client().request(
        "POST", "/assist", std::string(2u << 20, ' '),
        {{"Authorization", "Bearer " + token}, {"Transfer-Encoding", "chunked"}});
    QVERIFY(chunked.status == 413u || chunked.status == 0u);

    // Just under the limit is accepted; nothing was counted for the refused ones.
    std::string fits = fixture("action-request.json");
    fits.insert(fits.size() - 1, ",\"padding\":\"" + std::string((1u << 20) - fits.size() - 16, 'x') + "\"");
    QVERIFY(fits.size() <= (1u << 20));
    QCOMPARE(client().assist(token, fits).status, 200u);
    QCOMPARE(usageOf(token).value(QStringLiteral("actionsUsed")).toInt(), 1);
}

void ServerContractTest::slowClientIsDisconnectedWithoutBlockingOthers()
{
    startServer([](ServerSettings &settings) {
        settings.headerTimeout = 500ms;
        settings.bodyTimeout = 500ms;
    });
    boost::asio::io_context ioc;
    std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> slow;
    // Many clients dribbling a header or a body never hold a worker.
    for (int i = 0; i < 20; ++i) {
        auto socket = std::make_unique<boost::asio::ip::tcp::socket>(ioc);
        socket->connect({boost::asio::ip::make_address("127.0.0.1"), m_server->port()});
        const std::string start = i % 2 ? "POST /register HTTP/1.1\r\nHost: x\r\nContent-Le"
                                         : "POST /register HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"hard";
        boost::asio::write(*socket, boost::asio::buffer(start));
        slow.push_back(std::move(socket));
    }
    const auto started = std::chrono::steady_clock::now();
    QCOMPARE(client().registerDevice(freshHardwareId()).status, 200u);
    QVERIFY(std::chrono::steady_clock::now() - started < 400ms);

    std::this_thread::sleep_for(900ms);
    for (auto &socket : slow) {
        // The server has closed the connection: a read ends (EOF or reset) instead of blocking.
        boost::system::error_code ec;
        char byte;
        socket->non_blocking(false);
        socket->read_some(boost::asio::buffer(&byte, 1), ec);
        QVERIFY(ec);
    }
    QCOMPARE(client().registerDevice(freshHardwareId()).status, 200u);
}

void ServerContractTest::malformedHttpIsAnswered400()
{
    startServer();
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::socket socket(ioc);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), m_server->port()});
    boost::asio::write(socket, boost::asio::buffer(std::string("HELLO / WORLD\r\n\r\n")));
    std::string answer(512, '\0');
    boost::system::error_code ec;
    const std::size_t n = socket.read_some(boost::asio::buffer(answer), ec);
    QVERIFY2(answer.substr(0, n).starts_with("HTTP/1.1 400"), answer.c_str());
    QCOMPARE(client().registerDevice(freshHardwareId()).status, 200u);
}

void ServerContractTest::storageLockAnswers503()
{
    startServer();
    const std::string token = client().newToken(freshHardwareId());

    // Another process holds the database's write lock past the storage timeout (1 s here).
    std::unique_ptr<Database> blocker;
    std::thread holder;
    if (m_postgres) {
        blocker = Database::open(m_postgresUrl, 1, 0ms); // 0: no statement timeout for the blocker
        holder = std::thread([&] {
            blocker->execute("DO $body$ BEGIN LOCK TABLE devices, monthly_usage, registration_attempts "
                             "IN ACCESS EXCLUSIVE MODE; PERFORM pg_sleep(2.5); END $body$");
        });
        std::this_thread::sleep_for(300ms);
    } else {
        blocker = std::make_unique<SqliteDatabase>(m_databaseLocation, 0ms);
        blocker->execute("BEGIN EXCLUSIVE");
    }

    QCOMPARE(client().registerDevice(freshHardwareId()).status, 503u);
    QCOMPARE(client().assist(token, fixture("action-request.json")).status, 503u);

    if (m_postgres)
        holder.join();
    else
        blocker->execute("ROLLBACK");
    QCOMPARE(m_upstream->requestCount(), 0);
    QCOMPARE(client().assist(token, fixture("action-request.json")).status, 200u);
    QCOMPARE(usageOf(token).value(QStringLiteral("actionsUsed")).toInt(), 1);
}

void ServerContractTest::upstreamCertificateIsVerified()
{
    const std::string cert = KAVELO_SERVER_FIXTURES "/loopback-cert.pem";
    const std::string key = KAVELO_SERVER_FIXTURES "/loopback-key.pem";
    FakeUpstream secure(cert, key);

    // Not trusted: the self-signed certificate is refused, nothing is sent, nothing counted.
    startServer([&](ServerSettings &settings) { settings.upstreamUrl = secure.baseUrl(); });
    std::string token = client().newToken(freshHardwareId());
    QCOMPARE(client().assist(token, fixture("action-request.json")).status, 502u);
    QCOMPARE(secure.requestCount(), 0);
    QCOMPARE(usageOf(token).value(QStringLiteral("actionsUsed")).toInt(-1), 0);
    m_server.reset();

    // Trusted through the CA setting, by IP address and by name.
    for (const char *host : {"127.0.0.1", "localhost"}) {
        startServer([&](ServerSettings &settings) {
            settings.upstreamUrl = secure.baseUrl(host);
            settings.upstreamCaFile = cert;
        });
        token = client().newToken(freshHardwareId());
        QCOMPARE(client().assist(token, fixture("action-request.json")).status, 200u);
        m_server.reset();
    }
    QCOMPARE(secure.requestCount(), 2);
    QCOMPARE(q(secure.lastAuthorization()), q("Bearer " + kUpstreamKey));
}

void ServerContractTest::servesHttpsWithConfiguredCertificate()
{
    const std::string cert = KAVELO_SERVER_FIXTURES "/loopback-cert.pem";
    startServer([&](ServerSettings &settings) {
        settings.tlsCert = cert;
        settings.tlsKey = KAVELO_SERVER_FIXTURES "/loopback-key.pem";
    });
    TestHttpClient secure(m_server->port(), cert);
    const std::string token = secure.newToken(freshHardwareId());
    QVERIFY(!token.empty());
    QCOMPARE(secure.assist(token, fixture("selection-request.json")).status, 200u);
    QCOMPARE(jsonObject(secure.usage(token).body).value(QStringLiteral("selectionsUsed")).toInt(), 1);
    // Plain HTTP on the TLS port gets nowhere.
    QCOMPARE(client().usage(token).status, 0u);
}

void ServerContractTest::logHoldsOneLinePerRequestAndNoSecrets()
{
    startServer();
    const std::string hardwareId = freshHardwareId();
    const std::string token = client().newToken(hardwareId);
    client().assist(token, fixture("action-request.json"));
    m_upstream->setBehaviour(FakeUpstream::Behaviour::status, 500);
    client().assist(token, fixture("selection-request.json"));
    client().usage(token);
    client().usage(token + "x");
    client().request("GET", "/missing?token=" + token);
    m_server.reset(); // flushes nothing: every line is written when its request ends

    std::vector<std::string> lines;
    {
        std::lock_guard lock(m_logMutex);
        lines = m_log;
    }
    const std::string secret = token.substr(token.find('.') + 1);
    int requestLines = 0;
    for (const auto &line : lines) {
        QVERIFY2(line.find(secret) == std::string::npos, line.c_str());
        QVERIFY2(line.find(kUpstreamKey) == std::string::npos, line.c_str());
        QVERIFY2(line.find(hardwareId) == std::string::npos, line.c_str());
        QVERIFY2(line.find("Traceback") == std::string::npos, line.c_str());
        const QJsonObject entry = jsonObject(line);
        QVERIFY2(!entry.isEmpty(), line.c_str());
        if (entry.contains(QStringLiteral("status"))) {
            ++requestLines;
            QVERIFY(entry.value(QStringLiteral("method")).isString());
            QVERIFY(entry.value(QStringLiteral("path")).isString());
            QVERIFY(entry.value(QStringLiteral("durationUs")).isDouble());
        }
    }
    QCOMPARE(requestLines, 6);
    const QJsonObject failed = jsonObject(*std::find_if(lines.begin(), lines.end(), [](const std::string &line) {
        return line.find("\"status\":502") != std::string::npos;
    }));
    QCOMPARE(failed.value(QStringLiteral("device")).toString(), q(token.substr(0, token.find('.'))));
    QCOMPARE(failed.value(QStringLiteral("path")).toString(), QStringLiteral("/assist"));
}

QTEST_GUILESS_MAIN(ServerContractTest)
#include "tst_server_contract.moc"
