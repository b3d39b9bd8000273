/*
 * Exercises LinearConnectionService over real HTTP against two FixtureHttpServer instances. One
 * stands in for Linear's GraphQL endpoint, whose address reaches the service through the
 * KAVELO_LINEAR_API_URL environment variable. The other stands in for the signed storage URL
 * handed out for uploads. Each test queues or installs canned responses, runs a service call to
 * completion with runTask, and then inspects both the outcome's value or typed error and the
 * requests the fixtures recorded. The data-driven cases map GraphQL bodies and HTTP statuses onto
 * LinearConnectionError, APIClientError, DecodingError and NetworkTransportError, and the upload
 * cases check that the PUT carries Linear's signed headers while the API key stays on the GraphQL
 * request.
 */
#include "api/APIClientError.h"
#include "api/NetworkTransportError.h"
#include "core/DecodingError.h"
#include "integrations/LinearConnectionError.h"
#include "integrations/LinearConnectionService.h"
#include "integrations/LinearGraphQLDocument.h"
#include "integrations/LinearIssueCreateResponseData.h"
#include "integrations/LinearIssueCreateVariables.h"
#include "integrations/LinearTeamsResponseData.h"
#include "support/FixtureHttpServer.h"
#include "support/LinearFixtures.h"
#include "support/StdoutCapture.h"
#include "support/TaskRunner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTest>

using namespace kavelo;
using kavelo::test::FixtureHttpServer;
using kavelo::test::linearFixture;
using kavelo::test::runTask;

namespace {

// A recorded body that is not a JSON object parses to an empty object, so the comparisons that use
// it fail instead of crashing.
QJsonObject jsonBody(const FixtureHttpServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Used to authenticate and also to scan the PUT's headers, so it must not appear in any header
// sent to storage.
const QString apiKey = QStringLiteral("lin_api_7f3kQ9xYz");
// 8 leading bytes plus 300 filler bytes, 308 in all; the file-upload mutation must report exactly
// pngBytes.size() as its size.
const QByteArray pngBytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300, 'p');

} // namespace

// LinearConnectionService against a loopback fake of Linear's GraphQL endpoint and of the storage
// target it hands out for uploads, over real HTTP.
class TestLinearConnection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_linear.start());
        QVERIFY(m_storage.start());
        // Set once before any test runs, so the services below address the fake endpoint and not
        // the real one.
        qputenv("KAVELO_LINEAR_API_URL", m_linear.baseUrl().toString().toUtf8());
    }

    // The client's pooled keep-alive connections would outlive the tests and reach the fixture
    // servers' teardown; close them while the servers can still handle the disconnects.
    void cleanupTestCase()
    {
        for (auto *manager : QCoreApplication::instance()->findChildren<QNetworkAccessManager *>())
            manager->clearConnectionCache();
        // Gives the event loop time to deliver the disconnects before the servers are destroyed.
        QTest::qWait(100);
    }

    void init()
    {
        // Requests recorded by an earlier test would otherwise be counted here, and a handler
        // installed by upload would keep answering in later tests.
        m_linear.clearRequests();
        m_storage.clearRequests();
        m_linear.setHandler({});
        m_storage.setHandler({});
    }

    void teamQueryIsAuthenticatedWithTheKeyVerbatim()
    {
        // teams.json supplies two teams; the checks below pin the first one in full and the second
        // by its key.
        m_linear.enqueue(FixtureHttpServer::Response::json(200, linearFixture(QStringLiteral("teams.json"))));
        LinearConnectionService service;
        const auto outcome = runTask(
            service.performQuery<LinearTeamsResponseData>(LinearGraphQLDocument::teamList(), apiKey));
        QVERIFY(outcome.finished);
        QVERIFY(!outcome.error);
        const QList<LinearTeam> &teams = outcome.value->teams.nodes;
        QCOMPARE(teams.size(), 2);
        QCOMPARE(teams.at(0), (LinearTeam{QStringLiteral("9cfb482a-81e3-4154-b5b9-2c805e70a02d"),
                                          QStringLiteral("Engineering"), QStringLiteral("ENG")}));
        QCOMPARE(teams.at(1).key, QStringLiteral("DES"));

        QCOMPARE(m_linear.requests().size(), 1);
        const auto &request = m_linear.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/graphql"));
        // The key goes into Authorization exactly as stored, with no scheme prefix in front of it.
        QCOMPARE(request.header("Authorization"), apiKey.toUtf8());
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // The team list goes out as a bare query, with no variables member in the body at all.
        QCOMPARE(request.body, QByteArray(R"({"query":"query { teams { nodes { id name key } } }"})"));
    }

    void issueCreationSendsItsVariables()
    {
        m_linear.enqueue(FixtureHttpServer::Response::json(200, linearFixture(QStringLiteral("issue-create.json"))));
        LinearConnectionService service;
        // The braces build the nested input, which serializes as variables.input with teamId,
        // title and description.
        const LinearIssueCreateVariables variables{
            {QStringLiteral("team-1"), QStringLiteral("Crash on save"), QStringLiteral("Steps:\n1. Save")}};
        const auto outcome = runTask(service.performRequest<LinearIssueCreateResponseData>(
            LinearGraphQLDocument::issueCreate(), variables, apiKey));
        QVERIFY(!outcome.error);
        QVERIFY(outcome.value->issueCreate.success);
        QCOMPARE(outcome.value->issueCreate.issue->identifier, QStringLiteral("ENG-42"));
        QCOMPARE(outcome.value->issueCreate.issue->url,
                 QUrl(QStringLiteral("https://linear.app/kavelo/issue/ENG-42/crash-on-save")));

        const QJsonObject body = jsonBody(m_linear.requests().first());
        // The mutation text is compared character for character, including its newlines and
        // two-space indentation.
        QCOMPARE(body.value(QStringLiteral("query")).toString(),
                 QStringLiteral("mutation IssueCreate($input: IssueCreateInput!) {\n  issueCreate(input: $input) {\n"
                                "    success\n    issue { identifier title url }\n  }\n}"));
        QCOMPARE(body.value(QStringLiteral("variables")).toObject(),
                 (QJsonObject{{QStringLiteral("input"),
                               QJsonObject{{QStringLiteral("teamId"), QStringLiteral("team-1")},
                                           {QStringLiteral("title"), QStringLiteral("Crash on save")},
                                           {QStringLiteral("description"), QStringLiteral("Steps:\n1. Save")}}}}));
    }

    void graphQLOutcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("kind"); // ok, linear, client, decoding
        QTest::addColumn<QString>("message");

        // A valid teams payload, reused to show how the errors member changes the outcome when
        // data is also present.
        const QByteArray teams = R"({"teams":{"nodes":[{"id":"t1","name":"Eng","key":"ENG"}]}})";
        // A non-empty errors array decides the result even next to valid data, and only the first
        // message reaches the description.
        QTest::addRow("errors win over data")
            << 200 << (QByteArray(R"({"data":)") + teams + R"(,"errors":[{"message":"Team not found"},{"message":"second"}]})")
            << "linear" << "Linear request failed: Team not found";
        QTest::addRow("errors with null data")
            << 200 << QByteArray(R"({"data":null,"errors":[{"message":"Authentication required","extensions":{"code":"AUTH"}}]})")
            << "linear" << "Linear request failed: Authentication required";
        // An empty errors array counts as no errors, so the data is returned.
        QTest::addRow("empty errors array with data")
            << 200 << (QByteArray(R"({"data":)") + teams + R"(,"errors":[]})") << "ok" << QString();
        // Missing or null data with no errors becomes a LinearConnectionError, not a decoding
        // failure.
        QTest::addRow("neither data nor errors")
            << 200 << QByteArray("{}") << "linear" << "Linear returned an invalid response.";
        QTest::addRow("null data, no errors")
            << 200 << QByteArray(R"({"data":null})") << "linear" << "Linear returned an invalid response.";
        // Non-2xx statuses are mapped by status without reading the body, so Linear's message is
        // not shown; a 401 becomes the device-verification message.
        QTest::addRow("401 revoked key, errors body unread")
            << 401 << QByteArray(R"({"errors":[{"message":"Invalid API key"}]})") << "client"
            << "This device could not be verified. Please try again, and contact support if the problem persists.";
        QTest::addRow("400") << 400 << QByteArray(R"({"errors":[{"message":"Syntax"}]})") << "client"
                             << "The request was malformed or invalid. Please check your input and try again.";
        // A 200 whose body is not JSON fails decoding, as do a non-array errors member and data
        // that does not match the teams shape.
        QTest::addRow("HTML page with 200") << 200 << linearFixture(QStringLiteral("error-page.html")) << "decoding" << QString();
        QTest::addRow("errors not an array") << 200 << QByteArray(R"({"errors":"boom"})") << "decoding" << QString();
        QTest::addRow("data of the wrong shape") << 200 << QByteArray(R"({"data":{"teams":[]}})") << "decoding" << QString();
    }

    void graphQLOutcome()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        QFETCH(QString, message);

        m_linear.enqueue(FixtureHttpServer::Response::json(status, body));
        LinearConnectionService service;
        // Captures stdout during the call so the test can tell which outcomes write a log line.
        kavelo::test::StdoutCapture log;
        const auto outcome = runTask(
            service.performQuery<LinearTeamsResponseData>(LinearGraphQLDocument::teamList(), apiKey));
        const QStringList lines = log.lines();
        // Stops capturing before the checks run, so their own output is not mixed into the
        // captured lines.
        log.restore();
        QVERIFY(outcome.finished);

        // The ok row carries exactly one team.
        if (kind == QLatin1String("ok")) {
            QVERIFY(!outcome.error);
            QCOMPARE(outcome.value->teams.nodes.size(), 1);
        } else if (kind == QLatin1String("linear")) {
            const auto *error = outcome.errorAs<LinearConnectionError>();
            QVERIFY(error);
            QCOMPARE(error->description(), message);
        } else if (kind == QLatin1String("client")) {
            const auto *error = outcome.errorAs<APIClientError>();
            QVERIFY(error);
            QCOMPARE(error->description(), message);
        } else {
            // Every remaining kind must be a DecodingError, and its description must be the only
            // captured line.
            const auto *error = outcome.errorAs<DecodingError>();
            QVERIFY(error);
            // Decoding failures are the one kind the endpoint layer logs.
            QCOMPARE(lines, QStringList{error->description()});
        }
        // Only decoding failures may write to stdout.
        if (kind != QLatin1String("decoding"))
            QVERIFY(lines.isEmpty());
    }

    void upload_data()
    {
        QTest::addColumn<QJsonArray>("linearHeaders");
        QTest::addColumn<int>("putStatus");
        QTest::addColumn<bool>("closeWithoutAnswer");
        QTest::addColumn<QByteArray>("expectedContentType");
        QTest::addColumn<QByteArray>("expectedAuthorization");
        QTest::addColumn<QString>("error"); // empty: success; "transport": NetworkTransportError

        // Builds one key/value entry in the shape Linear's fileUpload reply uses for the headers
        // the PUT must send.
        const auto header = [](const char *key, const char *value) {
            return QJsonObject{{QStringLiteral("key"), QLatin1String(key)}, {QStringLiteral("value"), QLatin1String(value)}};
        };
        // Two signed headers that the PUT must forward verbatim; neither one names Content-Type,
        // so image/png stays the default.
        const QJsonArray signedHeaders{header("x-goog-content-length-range", "0,52428800"),
                                       header("Content-Disposition", "attachment; filename=\"screenshot.png\"")};

        QTest::addRow("200 with Linear's headers") << signedHeaders << 200 << false << QByteArray("image/png")
                                                   << QByteArray() << QString();
        QTest::addRow("204 counts as success") << QJsonArray() << 204 << false << QByteArray("image/png")
                                               << QByteArray() << QString();
        // A Content-Type listed by Linear replaces the default; the lower-case row shows the name
        // is matched regardless of case.
        QTest::addRow("Linear's Content-Type wins")
            << QJsonArray{header("Content-Type", "application/octet-stream")} << 200 << false
            << QByteArray("application/octet-stream") << QByteArray() << QString();
        QTest::addRow("Linear's content-type in lower case wins")
            << QJsonArray{header("content-type", "image/x-png")} << 200 << false << QByteArray("image/x-png")
            << QByteArray() << QString();
        // Authorization is on the PUT only when Linear lists one, and then it carries Linear's
        // value rather than the API key.
        QTest::addRow("Authorization only when Linear gives one")
            << QJsonArray{header("Authorization", "Signature abc")} << 200 << false << QByteArray("image/png")
            << QByteArray("Signature abc") << QString();
        // A failed PUT becomes APIClientError unexpectedStatusCode with the status in its text;
        // unlike the GraphQL call, a 401 gets no special message.
        QTest::addRow("403 is a bare unexpected status")
            << signedHeaders << 403 << false << QByteArray("image/png") << QByteArray()
            << "An unexpected error occurred. Server responded with status code 403.";
        QTest::addRow("401 never speaks of the device")
            << QJsonArray() << 401 << false << QByteArray("image/png") << QByteArray()
            << "An unexpected error occurred. Server responded with status code 401.";
        // The storage server drops the connection without replying, which must surface as
        // NetworkTransportError.
        QTest::addRow("connection lost during the PUT")
            << QJsonArray() << 200 << true << QByteArray("image/png") << QByteArray() << "transport";
    }

    void upload()
    {
        QFETCH(QJsonArray, linearHeaders);
        QFETCH(int, putStatus);
        QFETCH(bool, closeWithoutAnswer);
        QFETCH(QByteArray, expectedContentType);
        QFETCH(QByteArray, expectedAuthorization);
        QFETCH(QString, error);

        // The path and the percent-encoded query must reach the storage server unchanged,
        // including the %2F.
        const QString uploadUrl = m_storage.baseUrl().toString()
            + QStringLiteral("/linear-uploads/4c2a/9f1e/screenshot.png?X-Goog-Expires=60&X-Goog-Signature=ab%2Fcd");
        // A successful fileUpload reply whose uploadUrl points at the storage fixture, with a
        // separate assetUrl that a successful upload returns.
        const QJsonObject reply{{QStringLiteral("data"), QJsonObject{{QStringLiteral("fileUpload"), QJsonObject{
            {QStringLiteral("success"), true},
            {QStringLiteral("uploadFile"), QJsonObject{
                {QStringLiteral("uploadUrl"), uploadUrl},
                {QStringLiteral("assetUrl"), QStringLiteral("https://uploads.linear.app/4c2a/9f1e/screenshot.png")},
                {QStringLiteral("headers"), linearHeaders}}}}}}}};
        m_linear.enqueue(FixtureHttpServer::Response::json(200, QJsonDocument(reply).toJson()));
        // Status only, with no headers or body; with closeWithoutAnswer set, the server drops the
        // connection instead of answering.
        FixtureHttpServer::Response put{putStatus, {}, {}};
        put.closeWithoutAnswer = closeWithoutAnswer;
        // A handler rather than a queue: the HTTP stack may resend a PUT whose connection dropped.
        m_storage.setHandler([put](const FixtureHttpServer::Request &) { return put; });

        LinearConnectionService service;
        const auto outcome = runTask(service.uploadImage(pngBytes, apiKey));
        QVERIFY(outcome.finished);

        // The GraphQL half: the file-upload mutation with the PNG's size, authenticated.
        QCOMPARE(m_linear.requests().size(), 1);
        const auto &mutation = m_linear.requests().first();
        QCOMPARE(mutation.header("Authorization"), apiKey.toUtf8());
        const QJsonObject body = jsonBody(mutation);
        // Expected variables: contentType image/png, filename screenshot.png, and size 308 from
        // pngBytes.
        QCOMPARE(body.value(QStringLiteral("query")).toString(), LinearGraphQLDocument::fileUpload());
        QCOMPARE(body.value(QStringLiteral("variables")).toObject(),
                 (QJsonObject{{QStringLiteral("contentType"), QStringLiteral("image/png")},
                              {QStringLiteral("filename"), QStringLiteral("screenshot.png")},
                              {QStringLiteral("size"), pngBytes.size()}}));

        // The PUT half: the bytes, Linear's headers, never the API key.
        QCOMPARE(m_storage.requests().size(), closeWithoutAnswer ? m_storage.requests().size() : 1);
        // A dropped connection may lead to a resent PUT, so only a nonzero count is required
        // there, and the first attempt is the one checked.
        QVERIFY(!m_storage.requests().isEmpty());
        const auto &upload = m_storage.requests().first();
        QCOMPARE(upload.method, QByteArray("PUT"));
        QCOMPARE(upload.target, QByteArray("/linear-uploads/4c2a/9f1e/screenshot.png?X-Goog-Expires=60&X-Goog-Signature=ab%2Fcd"));
        QCOMPARE(upload.body, pngBytes);
        QCOMPARE(upload.header("Content-Type"), expectedContentType);
        QCOMPARE(upload.header("Authorization"), expectedAuthorization);
        // header() gives empty bytes for a header that is not there, so presence is checked
        // separately to rule out an empty Authorization being sent.
        QCOMPARE(upload.hasHeader("Authorization"), !expectedAuthorization.isEmpty());
        // Each header Linear listed must arrive with its value unchanged.
        for (const QJsonValue &value : linearHeaders) {
            const QJsonObject header = value.toObject();
            QCOMPARE(upload.header(header.value(QStringLiteral("key")).toString().toUtf8()),
                     header.value(QStringLiteral("value")).toString().toUtf8());
        }
        // No header value sent to storage may contain the API key, whatever the header's name.
        for (const auto &[name, value] : upload.headers)
            QVERIFY2(!value.contains(apiKey.toUtf8()), name.constData());

        // On success the result is the assetUrl from Linear's reply, not the uploadUrl the bytes
        // went to.
        if (error.isEmpty()) {
            QVERIFY(!outcome.error);
            QCOMPARE(*outcome.value, QUrl(QStringLiteral("https://uploads.linear.app/4c2a/9f1e/screenshot.png")));
        } else if (error == QLatin1String("transport")) {
            QVERIFY(outcome.errorAs<NetworkTransportError>());
        } else {
            const auto *clientError = outcome.errorAs<APIClientError>();
            QVERIFY(clientError);
            QCOMPARE(clientError->errorCase(), APIClientError::Case::unexpectedStatusCode);
            QCOMPARE(clientError->statusCode(), putStatus);
            QCOMPARE(clientError->description(), error);
        }
    }

    void uploadRefusedByLinearSendsNoPut_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Both refusal shapes must end before any PUT and report invalidResponse.
        QTest::addRow("success false")
            << QByteArray(R"({"data":{"fileUpload":{"success":false,"uploadFile":null}}})");
        QTest::addRow("success true without uploadFile")
            << QByteArray(R"({"data":{"fileUpload":{"success":true}}})");
    }

    void uploadRefusedByLinearSendsNoPut()
    {
        QFETCH(QByteArray, body);
        m_linear.enqueue(FixtureHttpServer::Response::json(200, body));
        LinearConnectionService service;
        const auto outcome = runTask(service.uploadImage(pngBytes, apiKey));
        const auto *error = outcome.errorAs<LinearConnectionError>();
        QVERIFY(error);
        QCOMPARE(error->errorCase(), LinearConnectionError::Case::invalidResponse);
        QCOMPARE(error->description(), QStringLiteral("Linear returned an invalid response."));
        // The storage fixture recorded nothing, so no bytes were sent.
        QCOMPARE(m_storage.requests().size(), 0);
    }

private:
    // Started once in initTestCase and shared by every test; init clears their recorded requests
    // and handlers.
    FixtureHttpServer m_linear;
    FixtureHttpServer m_storage;
};

QTEST_GUILESS_MAIN(TestLinearConnection)
#include "tst_linearconnection.moc"
