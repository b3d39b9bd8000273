/*
 * Exercises APIClient::send against a local FixtureHttpServer that replays one queued response per
 * request and records what it received. ScriptedEndpoint supplies each part of the request from a
 * field a test may overwrite. Thing is a small decodable result whose decode throws DecodingError
 * on any shape it does not accept. runTask drives each send to completion and exposes either a
 * value or a typed error. The tests match these against status codes, request contents, base URL
 * checks, body strictness, transport failure and the request timeout.
 */
#include "api/APIClient.h"
#include "api/APIClientError.h"
#include "api/APIEndpointError.h"
#include "api/InternetDateTime.h"
#include "api/NetworkTransportError.h"
#include "core/DecodingError.h"
#include "core/JsonDecoding.h"
#include "support/FixtureHttpServer.h"
#include "support/TaskRunner.h"

#include <QTest>

using namespace kavelo;
using kavelo::test::FixtureHttpServer;
using kavelo::test::runTask;

namespace {

// Every accessor returns the matching field, so a test changes one part of the request and keeps
// the rest. base starts empty, which send rejects as a missing base URL.
struct ScriptedEndpoint : APIEndpoint
{
    QString base;
    QString endpointPath = QStringLiteral("/things");
    QByteArray verb = "POST";
    HTTPHeaders fields = {{"Content-Type", "application/json"}, {"X-Device", "abc"}};
    std::optional<QByteArray> payload = QByteArray(R"({"a":1})");

    QString baseURL() const override { return base; }
    QString path() const override { return endpointPath; }
    QByteArray method() const override { return verb; }
    HTTPHeaders headers() const override { return fields; }
    std::optional<QByteArray> body() const override { return payload; }
};

struct Thing
{
    QString name;
    QDateTime createdAt;

    // Decoding succeeds only when name and createdAt are both strings and createdAt parses as an
    // internet date-time. The bodyShapeIsStrict rows expect date-only, zone-less and
    // fractional-second stamps to be rejected. Keys other than these two are never read.
    static Thing decode(const QByteArray &body)
    {
        const QJsonObject object = parseJsonObject(body);
        const QString created = requireString(object, QStringLiteral("createdAt"));
        const auto date = parseInternetDateTime(created);
        // A string that is not a valid date is reported as corrupted data under createdAt, the
        // same error type as a missing or mistyped field.
        if (!date)
            throw DecodingError(DecodingError::Case::dataCorrupted, QStringLiteral("createdAt"),
                                QStringLiteral("Expected date string to be ISO8601-formatted."));
        return Thing{requireString(object, QStringLiteral("name")), *date};
    }
};

// Carries an extra array key and a UTC stamp; the success rows expect exactly this name and
// instant back.
constexpr auto thingBody = R"({"name":"kettle","createdAt":"2025-06-30T00:00:00Z","extra":[1,2]})";

} // namespace

class TestAPIClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // One server serves the whole test case. init wipes its recorded requests so each function
    // counts only its own.
    void initTestCase() { QVERIFY(m_server.start()); }
    void init() { m_server.clearRequests(); }

    void statusMapsToOutcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("expectedCase"); // -1: success, -2: decoding failure
        QTest::addColumn<QString>("message");

        // Status codes without a case of their own share this one and keep the numeric code,
        // checked here for 404, 499, 501 and 502.
        const auto unexpected = static_cast<int>(APIClientError::Case::unexpectedStatusCode);
        QTest::addRow("200") << 200 << QByteArray(thingBody) << -1 << QString();
        QTest::addRow("201") << 201 << QByteArray(thingBody) << -1 << QString();
        // A 2xx status hands the body to Thing::decode even when it is empty, so 204 ends in a
        // DecodingError rather than a value.
        QTest::addRow("204 empty body fails decoding") << 204 << QByteArray() << -2 << QString();
        // A valid Thing body under 400 still fails, so the status is judged before any body is
        // decoded.
        QTest::addRow("400") << 400 << QByteArray(thingBody) << int(APIClientError::Case::badRequest)
                             << QStringLiteral("The request was malformed or invalid. Please check your input and try again.");
        QTest::addRow("401") << 401 << QByteArray() << int(APIClientError::Case::unauthorized)
                             << QStringLiteral("This device could not be verified. Please try again, and contact support if the problem persists.");
        QTest::addRow("403") << 403 << QByteArray() << int(APIClientError::Case::forbidden)
                             << QStringLiteral("You don\u2019t have permission to access this resource.");
        QTest::addRow("404") << 404 << QByteArray() << unexpected
                             << QStringLiteral("An unexpected error occurred. Server responded with status code 404.");
        QTest::addRow("422") << 422 << QByteArray() << int(APIClientError::Case::unprocessableEntity)
                             << QStringLiteral("The server couldn\u2019t process your request. Please review your data and try again.");
        QTest::addRow("429") << 429 << QByteArray() << int(APIClientError::Case::tooManyRequests)
                             << QStringLiteral("You've reached your monthly usage limit. It resets at the start of the next month.");
        QTest::addRow("499") << 499 << QByteArray() << unexpected
                             << QStringLiteral("An unexpected error occurred. Server responded with status code 499.");
        // The HTML body is not parsed for an error status; only the code picks the case.
        QTest::addRow("500") << 500 << QByteArray("<html>oops</html>") << int(APIClientError::Case::internalServerError)
                             << QStringLiteral("The server encountered an error. Please try again later.");
        QTest::addRow("501") << 501 << QByteArray() << unexpected
                             << QStringLiteral("An unexpected error occurred. Server responded with status code 501.");
        QTest::addRow("502") << 502 << QByteArray() << unexpected
                             << QStringLiteral("An unexpected error occurred. Server responded with status code 502.");
    }

    void statusMapsToOutcome()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, expectedCase);
        QFETCH(QString, message);

        m_server.enqueue(FixtureHttpServer::Response::json(status, body));
        ScriptedEndpoint endpoint;
        endpoint.base = m_server.baseUrl().toString();
        const auto outcome = runTask(APIClient().send<Thing>(endpoint));
        // finished guards against a task that never completes, which would otherwise look like an
        // outcome with neither value nor error.
        QVERIFY(outcome.finished);

        if (expectedCase == -1) {
            QVERIFY(outcome.value);
            QCOMPARE(outcome.value->name, QStringLiteral("kettle"));
            QCOMPARE(outcome.value->createdAt, QDateTime(QDate(2025, 6, 30), QTime(0, 0), Qt::UTC));
        } else if (expectedCase == -2) {
            QVERIFY(outcome.errorAs<DecodingError>());
        } else {
            const auto *error = outcome.errorAs<APIClientError>();
            QVERIFY(error);
            QCOMPARE(int(error->errorCase()), expectedCase);
            QCOMPARE(error->description(), message);
            // Only the unexpected-status case is checked for the numeric code; the named cases are
            // identified by their case alone.
            if (error->errorCase() == APIClientError::Case::unexpectedStatusCode)
                QCOMPARE(error->statusCode(), status);
        }
    }

    void requestCarriesExactlyTheEndpoint()
    {
        m_server.enqueue(FixtureHttpServer::Response::json(200, thingBody));
        ScriptedEndpoint endpoint;
        endpoint.base = m_server.baseUrl().toString();
        QVERIFY(runTask(APIClient().send<Thing>(endpoint)).value);

        // Exactly one request reached the server, so send made no retry and no extra call.
        QCOMPARE(m_server.requests().size(), 1);
        const auto &request = m_server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/things")); // no "?" appended
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("X-Device"), QByteArray("abc"));
        // A plain APIClient adds no authorization of its own; only the endpoint's headers go out.
        QVERIFY(!request.hasHeader("Authorization"));
        QCOMPARE(request.body, QByteArray(R"({"a":1})"));
    }

    void getWithoutBodySendsNoBody()
    {
        m_server.enqueue(FixtureHttpServer::Response::json(200, thingBody));
        ScriptedEndpoint endpoint;
        // The base ends in a slash and the path starts with one, and joining them must yield a
        // single slash.
        endpoint.base = m_server.baseUrl().toString() + QLatin1Char('/');
        endpoint.verb = "GET";
        // Resetting the optional means no body at all, as opposed to an empty one.
        endpoint.payload.reset();
        QVERIFY(runTask(APIClient().send<Thing>(endpoint)).value);
        const auto &request = m_server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, QByteArray("/things")); // trailing slash of the base not doubled
        QVERIFY(request.body.isEmpty());
    }

    void nonAbsoluteBaseSendsNothing_data()
    {
        QTest::addColumn<QString>("base");
        // No row is an absolute URL, and send must refuse each one with the same endpoint error.
        QTest::addRow("empty") << QString();
        QTest::addRow("relative") << QStringLiteral("api/v1");
        QTest::addRow("host without scheme") << QStringLiteral("127.0.0.1:8787");
        QTest::addRow("spaces") << QStringLiteral("ht tp://exa mple");
    }

    void nonAbsoluteBaseSendsNothing()
    {
        QFETCH(QString, base);
        ScriptedEndpoint endpoint;
        endpoint.base = base;
        const auto outcome = runTask(APIClient().send<Thing>(endpoint));
        const auto *error = outcome.errorAs<APIEndpointError>();
        QVERIFY(error);
        QCOMPARE(error->errorCase(), APIEndpointError::Case::baseUrlIsMissing);
        QCOMPARE(error->description(), QStringLiteral("Base URL is missing."));
        // init cleared the log, so an empty list shows nothing reached the fixture server.
        QVERIFY(m_server.requests().isEmpty());
    }

    void bodyShapeIsStrict_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        QTest::addRow("unknown keys ignored") << QByteArray(thingBody) << true;
        // 02:00 at +02:00 is the same instant as midnight UTC, and the offset form is accepted.
        QTest::addRow("offset zone") << QByteArray(R"({"name":"k","createdAt":"2025-06-30T02:00:00+02:00"})") << true;
        QTest::addRow("missing key") << QByteArray(R"({"createdAt":"2025-06-30T00:00:00Z"})") << false;
        QTest::addRow("wrong type") << QByteArray(R"({"name":7,"createdAt":"2025-06-30T00:00:00Z"})") << false;
        QTest::addRow("null value") << QByteArray(R"({"name":null,"createdAt":"2025-06-30T00:00:00Z"})") << false;
        QTest::addRow("date only") << QByteArray(R"({"name":"k","createdAt":"2025-06-30"})") << false;
        QTest::addRow("fractional seconds") << QByteArray(R"({"name":"k","createdAt":"2025-06-30T00:00:00.5Z"})") << false;
        QTest::addRow("no zone") << QByteArray(R"({"name":"k","createdAt":"2025-06-30T00:00:00"})") << false;
        // An HTML page served with status 200 must fail decoding rather than produce a value.
        QTest::addRow("html") << QByteArray("<html><body>Bad gateway</body></html>") << false;
        QTest::addRow("array") << QByteArray("[1,2]") << false;
    }

    void bodyShapeIsStrict()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        m_server.enqueue(FixtureHttpServer::Response::json(200, body));
        ScriptedEndpoint endpoint;
        endpoint.base = m_server.baseUrl().toString();
        const auto outcome = runTask(APIClient().send<Thing>(endpoint));
        // Here a decoded value and a DecodingError are the only outcomes allowed.
        QCOMPARE(bool(outcome.value), decodes);
        if (!decodes)
            QVERIFY(outcome.errorAs<DecodingError>());
    }

    void transportFailureIsPassedOn()
    {
        ScriptedEndpoint endpoint;
        endpoint.base = QStringLiteral("http://127.0.0.1:1"); // nothing listens on port 1
        const auto outcome = runTask(APIClient().send<Thing>(endpoint));
        // A refused connection still completes the task, with the transport error passed on as its
        // own type.
        QVERIFY(outcome.finished);
        QVERIFY(outcome.errorAs<NetworkTransportError>());
    }

    void requestTimeoutIsSixtySeconds()
    {
        ScriptedEndpoint endpoint;
        endpoint.base = QStringLiteral("https://example.org");
        // makeRequest builds the network request without sending it, so no server is needed.
        // transferTimeout is in milliseconds, so 60'000 is sixty seconds.
        const HTTPRequest request = endpoint.makeRequest();
        QCOMPARE(request.request.transferTimeout(), 60'000);
        QCOMPARE(request.request.url(), QUrl(QStringLiteral("https://example.org/things")));
    }

private:
    // Shared by every test function; each test queues its own responses with enqueue.
    FixtureHttpServer m_server;
};

QTEST_GUILESS_MAIN(TestAPIClient)
#include "tst_apiclient.moc"
