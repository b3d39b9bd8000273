/*
 * Drives the Linear connect dialog and issue composer view models end to end over the real keyring
 * and preferences storage and the real client. Two loopback HTTP servers answer, one as Linear's
 * GraphQL endpoint and one as the file upload target. initTestCase points the client at the first
 * server through KAVELO_LINEAR_API_URL and installs handlers that pick a reply by the query's
 * opening words. init resets each reply to its fixture and wipes the key and preferences, so each
 * test overrides only what it needs. Tests then check the requests the servers saw, the view
 * model's state and the captured log lines.
 */
#include "integrations/KeychainStorageService.h"
#include "integrations/LinearConfigurationStorageService.h"
#include "integrations/LinearConnectionService.h"
#include "integrations/UserDefaults.h"
#include "processing/LinearConnectViewModel.h"
#include "processing/LinearIssueResultViewModel.h"
#include "support/FixtureHttpServer.h"
#include "support/LinearFixtures.h"
#include "support/StdoutCapture.h"

#include <QCoreApplication>
#include <QImage>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

using namespace kavelo;
using kavelo::test::FixtureHttpServer;
using kavelo::test::linearFixture;
using kavelo::test::StdoutCapture;

namespace {

// The key the user types; every failure test also checks that no log line contains it.
const QString typedKey = QStringLiteral("lin_api_Zq81mNc4");
// Engineering then design is the order the connect test expects from the teams.json fixture.
const LinearTeam engineering{QStringLiteral("9cfb482a-81e3-4154-b5b9-2c805e70a02d"), QStringLiteral("Engineering"),
                             QStringLiteral("ENG")};
const LinearTeam design{QStringLiteral("4e2b7f7a-1c1d-4f55-9a57-0f0b8a3c7d11"), QStringLiteral("Design"),
                        QStringLiteral("DES")};
// The message expected for a 401 from Linear, in connect and fetch logs alike.
const QString deviceText =
    QStringLiteral("This device could not be verified. Please try again, and contact support if the problem persists.");

// Which GraphQL operation a request carries, as decided by callOf.
enum class Call { teams, issueCreate, fileUpload, other };

// "Failed to create Linear issue: " of a log line.
QString prefix(const QString &line)
{
    // Everything up to and including the first ": "; for "Failed to create Linear issue: Linear
    // request failed: x" that is "Failed to create Linear issue: ". With no ": " indexOf gives -1,
    // so the result is the first character.
    return line.left(line.indexOf(QLatin1String(": ")) + 2);
}

Call callOf(const FixtureHttpServer::Request &request)
{
    // A body that is not JSON gives an empty query and so Call::other.
    const QString query = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("query")).toString();
    // The prefixes must match how the client writes each document; any other opening turns the
    // request into Call::other and a 400.
    if (query.startsWith(QLatin1String("query { teams")))
        return Call::teams;
    if (query.startsWith(QLatin1String("mutation IssueCreate")))
        return Call::issueCreate;
    if (query.startsWith(QLatin1String("mutation FileUpload")))
        return Call::fileUpload;
    return Call::other;
}

// Reads variables.input of the IssueCreate body; any missing level yields an empty object.
QJsonObject issueInput(const FixtureHttpServer::Request &request)
{
    return QJsonDocument::fromJson(request.body)
        .object()
        .value(QStringLiteral("variables"))
        .toObject()
        .value(QStringLiteral("input"))
        .toObject();
}

} // namespace

// The connect dialog and the issue composer over the real configuration store (keyring and a
// temporary preferences file) and the real Linear client, against a loopback fake of Linear's
// GraphQL endpoint and of its upload target.
class TestLinearViewModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The keyring needs a session bus; without one the whole case is skipped rather than
        // failed.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus with an unlocked Secret Service (scripts/with-test-env)");
        QVERIFY(m_linear.start());
        QVERIFY(m_storage.start());
        // Requests are expected at m_linear from here on; every test counts them there.
        qputenv("KAVELO_LINEAR_API_URL", m_linear.baseUrl().toString().toUtf8());
        m_keychain = std::make_shared<KeychainStorageService>(QStringLiteral("app.kavelo.Kavelo.tests"));
        // The process id makes the keyring entry name differ per process.
        m_apiKeyKey = QStringLiteral("tst-%1-linear-api-key").arg(QCoreApplication::applicationPid());
        // The handler reads the m_*Reply members at request time, so a test may change them any
        // time before the request arrives.
        m_linear.setHandler([this](const FixtureHttpServer::Request &request) {
            switch (callOf(request)) {
            case Call::teams:
                return m_teamsReply;
            case Call::issueCreate:
                return m_issueReply;
            case Call::fileUpload:
                return m_uploadReply;
            case Call::other:
                break;
            }
            // Any other document gets a GraphQL-style 400 error.
            return FixtureHttpServer::Response::json(400, R"({"errors":[{"message":"unknown document"}]})");
        });
        // The upload target answers every request, whatever its path, with m_putReply.
        m_storage.setHandler([this](const FixtureHttpServer::Request &) { return m_putReply; });
    }

    void cleanupTestCase()
    {
        // m_keychain is still null if the case was skipped before it was made.
        if (m_keychain)
            m_keychain->deleteValue(m_apiKeyKey);
        // Close the client's pooled connections while the fixture servers can still see them go.
        for (auto *manager : QCoreApplication::instance()->findChildren<QNetworkAccessManager *>())
            manager->clearConnectionCache();
        // Gives the event loop time to deliver the closed connections to the servers.
        QTest::qWait(100);
    }

    void init()
    {
        // A fresh directory per test gives each one a new preferences file; with the key deleted
        // too, no configuration carries over.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_keychain->deleteValue(m_apiKeyKey);
        m_linear.clearRequests();
        m_storage.clearRequests();
        m_teamsReply = FixtureHttpServer::Response::json(200, linearFixture(QStringLiteral("teams.json")));
        m_issueReply = FixtureHttpServer::Response::json(200, linearFixture(QStringLiteral("issue-create.json")));
        // The fixture's placeholder becomes a URL on m_storage, so the client's PUT reaches the
        // second server.
        m_uploadReply = FixtureHttpServer::Response::json(
            200, linearFixture(QStringLiteral("file-upload.json")).replace("UPLOAD_URL", uploadUrl().toUtf8()));
        // A 200 with the remaining fields empty.
        m_putReply = FixtureHttpServer::Response{200, {}, {}};
    }

    // --- connect dialog ---

    void connectWithEmptyKeyDoesNothing()
    {
        // No key typed: connect() must neither start nor send anything.
        LinearConnectViewModel viewModel(store(), connector());
        QVERIFY(!viewModel.canConnect());
        viewModel.connect();
        QVERIFY(!viewModel.isConnecting());
        QTest::qWait(100);
        QCOMPARE(m_linear.requests().size(), 0);
    }

    void connectTwiceQuicklySendsOneRequestThenSaves()
    {
        // The delay keeps the first request open, so the second connect() lands while it runs.
        m_teamsReply.delayMilliseconds = 200;
        StdoutCapture log;
        LinearConnectViewModel viewModel(store(), connector());
        viewModel.setApiKey(typedKey);
        QVERIFY(viewModel.canConnect());
        viewModel.connect();
        QVERIFY(viewModel.isConnecting());
        QVERIFY(!viewModel.canConnect());
        // Ignored while connecting; exactly one request must reach the server.
        viewModel.connect();
        QTRY_VERIFY(!viewModel.isConnecting());

        QCOMPARE(m_linear.requests().size(), 1);
        // The typed key is sent as the Authorization header value, with no prefix.
        QCOMPARE(m_linear.requests().first().header("Authorization"), typedKey.toUtf8());
        QCOMPARE(viewModel.teams(), (QList<LinearTeam>{engineering, design}));
        QCOMPARE(viewModel.teamLabels(), (QStringList{QStringLiteral("Engineering (ENG)"), QStringLiteral("Design (DES)")}));
        QCOMPARE(viewModel.selectedTeam(), std::optional(engineering));
        QCOMPARE(viewModel.selectedTeamIndex(), 0);
        QVERIFY(!viewModel.connectionFailed());
        QVERIFY(viewModel.isChoosingTeam());
        QVERIFY(viewModel.canSave());
        QVERIFY(log.lines().isEmpty());

        // Nothing is stored until the user saves.
        QVERIFY(!store()->isConfigured());
        // Index 1 is design, so the stored default must be design, not the preselected
        // engineering.
        viewModel.setSelectedTeamIndex(1);
        viewModel.save();
        QCOMPARE(store()->apiKey(), std::optional(typedKey));
        QCOMPARE(store()->defaultTeam(), std::optional(design));
        QVERIFY(store()->isConfigured());
    }

    void connectFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("closeWithoutAnswer");
        QTest::addColumn<QString>("logLine"); // empty: nothing logged; ending in ": ": a prefix

        // An empty team list is a failure but logs nothing.
        QTest::addRow("workspace without teams") << 200 << QByteArray(R"({"data":{"teams":{"nodes":[]}}})") << false
                                                 << QString();
        // A 401 is reported with the device message rather than Linear's own text.
        QTest::addRow("invalid key (401)") << 401 << QByteArray(R"({"errors":[{"message":"Authentication required"}]})")
                                           << false << QStringLiteral("Failed to connect Linear: ") + deviceText;
        QTest::addRow("GraphQL error") << 200 << QByteArray(R"({"errors":[{"message":"Invalid API key"}]})") << false
                                       << QStringLiteral("Failed to connect Linear: Linear request failed: Invalid API key");
        QTest::addRow("HTML page") << 200 << linearFixture(QStringLiteral("error-page.html")) << false
                                   << QStringLiteral("Failed to connect Linear: ");
        // The server closes the connection without answering; only the log prefix is fixed.
        QTest::addRow("connection dropped") << 200 << QByteArray() << true << QStringLiteral("Failed to connect Linear: ");
    }

    void connectFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, closeWithoutAnswer);
        QFETCH(QString, logLine);

        m_teamsReply = FixtureHttpServer::Response::json(status, body);
        m_teamsReply.closeWithoutAnswer = closeWithoutAnswer;
        StdoutCapture log;
        LinearConnectViewModel viewModel(store(), connector());
        viewModel.setApiKey(typedKey);
        viewModel.connect();
        QTRY_VERIFY(!viewModel.isConnecting());
        const QStringList lines = log.lines();
        log.restore();

        QVERIFY(viewModel.connectionFailed());
        QVERIFY(!viewModel.isChoosingTeam());
        QVERIFY(!viewModel.canSave());
        QVERIFY(viewModel.canConnect()); // the user may try again
        QCOMPARE(viewModel.selectedTeamIndex(), -1);
        QVERIFY(!store()->isConfigured());
        // Empty means no output, a trailing ": " means the last line starts with it and has more
        // text, anything else must equal the last line.
        if (logLine.isEmpty()) {
            QVERIFY(lines.isEmpty());
        } else if (logLine.endsWith(QLatin1String(": "))) {
            QVERIFY(!lines.isEmpty());
            QVERIFY2(lines.last().startsWith(logLine) && lines.last().size() > logLine.size(), qPrintable(lines.last()));
        } else {
            QCOMPARE(lines.last(), logLine);
        }
        // No line may contain the API key.
        for (const QString &line : lines)
            QVERIFY(!line.contains(typedKey));
    }

    void saveWithoutTeamDoesNothing()
    {
        LinearConnectViewModel viewModel(store(), connector());
        viewModel.setApiKey(typedKey);
        // No team chosen: save() stores not even the key.
        viewModel.save();
        QCOMPARE(store()->apiKey(), std::nullopt);
    }

    // --- composer: teams ---

    void composerSelectsTheDefaultTeam_data()
    {
        QTest::addColumn<std::optional<LinearTeam>>("defaultTeam");
        QTest::addColumn<int>("expectedIndex");
        QTest::addRow("default in the workspace") << std::optional(design) << 1;
        // A default missing from the list falls back to index 0.
        QTest::addRow("default no longer in the workspace")
            << std::optional(LinearTeam{QStringLiteral("gone"), QStringLiteral("Old"), QStringLiteral("OLD")}) << 0;
        // Matching is by id: name and key may differ and index 1 is still chosen.
        QTest::addRow("default matched by id only")
            << std::optional(LinearTeam{design.id, QStringLiteral("Design (renamed)"), QStringLiteral("DSN")}) << 1;
    }

    void composerSelectsTheDefaultTeam()
    {
        QFETCH(std::optional<LinearTeam>, defaultTeam);
        QFETCH(int, expectedIndex);
        configure(*defaultTeam);
        LinearIssueResultViewModel viewModel(issue(), screenshot(), store(), connector());
        QVERIFY(viewModel.isLinearConfigured());
        QTRY_COMPARE(viewModel.teams().size(), 2);
        QCOMPARE(viewModel.selectedTeamIndex(), expectedIndex);
        QCOMPARE(viewModel.selectedTeam(), std::optional(viewModel.teams().at(expectedIndex)));
        QVERIFY(viewModel.canCreateIssue());
    }

    void composerWithoutConfigurationWaitsForConnect()
    {
        // Only the key, no default team: the composer must count as unconfigured and send no teams
        // request.
        store()->saveAPIKey(typedKey); // half-configured reads as not configured
        int factoryCalls = 0;
        LinearIssueResultViewModel viewModel(issue(), screenshot(), store(), connector(), [&] {
            ++factoryCalls;
            return std::make_unique<LinearConnectViewModel>(store(), connector());
        });
        QVERIFY(!viewModel.isLinearConfigured());
        QTest::qWait(100);
        QCOMPARE(m_linear.requests().size(), 0);
        QVERIFY(viewModel.connectViewModel());
        // The factory runs once and the same connect view model comes back each time.
        QCOMPARE(viewModel.connectViewModel(), viewModel.connectViewModel());
        QCOMPARE(factoryCalls, 1);

        store()->saveDefaultTeam(engineering);
        // With the default team now saved, completing the connection starts the teams fetch.
        viewModel.completeConnection();
        QVERIFY(viewModel.isLinearConfigured());
        QTRY_COMPARE(viewModel.teams().size(), 2);
        QCOMPARE(viewModel.selectedTeam(), std::optional(engineering));
    }

    void failedOrEmptyFetchChangesNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logLine");
        QTest::addRow("empty list") << 200 << QByteArray(R"({"data":{"teams":{"nodes":[]}}})") << QString();
        // A revoked key answers 401 with no body and logs the device message under the fetch
        // prefix.
        QTest::addRow("revoked key") << 401 << QByteArray() << QStringLiteral("Failed to fetch Linear teams: ") + deviceText;
    }

    void failedOrEmptyFetchChangesNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, logLine);
        configure(engineering);
        m_teamsReply = FixtureHttpServer::Response::json(status, body);
        StdoutCapture log;
        LinearIssueResultViewModel viewModel(issue(), screenshot(), store(), connector());
        // Waits for the one teams request, then a little longer so any late state change would
        // show.
        QTRY_COMPARE(m_linear.requests().size(), 1);
        QTest::qWait(100);
        const QStringList lines = log.lines();
        log.restore();
        QVERIFY(viewModel.teams().isEmpty());
        QCOMPARE(viewModel.selectedTeamIndex(), -1);
        QVERIFY(!viewModel.canCreateIssue());
        QCOMPARE(lines, logLine.isEmpty() ? QStringList() : QStringList{logLine});
    }

    void changingTheTeamKeepsTheStoredDefault()
    {
        configure(engineering);
        {
            LinearIssueResultViewModel viewModel(issue(), screenshot(), store(), connector());
            QTRY_COMPARE(viewModel.teams().size(), 2);
            // Choosing another team in the composer stays local to it; the stored default remains
            // engineering for the next composer.
            viewModel.setSelectedTeamIndex(1);
            QCOMPARE(viewModel.selectedTeam(), std::optional(design));
        }
        QCOMPARE(store()->defaultTeam(), std::optional(engineering));
        LinearIssueResultViewModel next(issue(), screenshot(), store(), connector());
        QTRY_COMPARE(next.teams().size(), 2);
        QCOMPARE(next.selectedTeam(), std::optional(engineering));
    }

    // --- composer: creation ---

    void createsTheIssueAsEdited_data()
    {
        QTest::addColumn<bool>("attach");
        QTest::addRow("without screenshot") << false;
        QTest::addRow("with screenshot") << true;
    }

    void createsTheIssueAsEdited()
    {
        QFETCH(bool, attach);
        configure(engineering);
        LinearIssueResultViewModel viewModel(issue(), screenshot(), store(), connector());
        QTRY_VERIFY(viewModel.canCreateIssue());
        viewModel.setSelectedTeamIndex(1);
        // The padded title is expected in the request with its spaces intact.
        viewModel.setIssueTitle(QStringLiteral("  Export fails  "));
        const QString description = QStringLiteral("Steps:\n1. Export\n\nExpected: a file  ");
        viewModel.setIssueDescription(description);
        viewModel.setShouldAttachScreenshot(attach);
        // Drops the teams fetch, so requests holds only what createIssue sends.
        m_linear.clearRequests();

        viewModel.createIssue();
        QVERIFY(viewModel.isCreating());
        QVERIFY(!viewModel.canCreateIssue());
        QVERIFY(!viewModel.areOptionsEnabled());
        QTRY_VERIFY(!viewModel.isCreating());

        const QList<FixtureHttpServer::Request> &requests = m_linear.requests();
        // With an attachment, FileUpload then IssueCreate; without one, IssueCreate alone.
        QCOMPARE(requests.size(), attach ? 2 : 1);
        QCOMPARE(callOf(requests.last()), Call::issueCreate);
        const QJsonObject input = issueInput(requests.last());
        QCOMPARE(input.value(QStringLiteral("teamId")).toString(), design.id);
        QCOMPARE(input.value(QStringLiteral("title")).toString(), QStringLiteral("  Export fails  "));
        if (attach) {
            QCOMPARE(callOf(requests.first()), Call::fileUpload);
            QCOMPARE(m_storage.requests().size(), 1);
            // The PUT body must decode as PNG with the screenshot's size and the marked pixel at
            // (3, 2).
            const QByteArray png = m_storage.requests().first().body;
            QImage uploaded;
            QVERIFY(uploaded.loadFromData(png, "PNG"));
            QCOMPARE(uploaded.size(), screenshot().size());
            QCOMPARE(uploaded.pixelColor(3, 2), screenshot().pixelColor(3, 2));
            // The image link is not the PUT target on m_storage but the fixed address expected
            // from the fixture, appended after a blank line.
            QCOMPARE(input.value(QStringLiteral("description")).toString(),
                     description + QStringLiteral("\n\n![Screenshot](https://uploads.linear.app/4c2a/9f1e/screenshot.png)"));
        } else {
            QCOMPARE(m_storage.requests().size(), 0);
            QCOMPARE(input.value(QStringLiteral("description")).toString(), description);
        }

        QVERIFY(viewModel.hasCreatedIssue());
        QCOMPARE(viewModel.createdIssueIdentifier(), QStringLiteral("ENG-42"));
        QCOMPARE(viewModel.createdIssueLinkText(), QStringLiteral("ENG-42 \u00B7 Open in Linear"));
        QCOMPARE(viewModel.createdIssueUrl(), QUrl(QStringLiteral("https://linear.app/kavelo/issue/ENG-42/crash-on-save")));
        QVERIFY(!viewModel.areOptionsEnabled());
        QVERIFY(!viewModel.canCreateIssue());

        // Once created, pressing again files no duplicate.
        const qsizetype sent = m_linear.requests().size();
        // A created issue blocks further creation without starting a request.
        viewModel.createIssue();
        QVERIFY(!viewModel.isCreating());
        QTest::qWait(100);
        QCOMPARE(m_linear.requests().size(), sent);
    }

    void pressingCreateTwiceCreatesOnce()
    {
        configure(engineering);
        // Delays the IssueCreate reply, so the second press falls inside the first attempt.
        m_issueReply.delayMilliseconds = 200;
        LinearIssueResultViewModel viewModel(issue(), screenshot(), store(), connector());
        QTRY_VERIFY(viewModel.canCreateIssue());
        m_linear.clearRequests();
        viewModel.createIssue();
        viewModel.createIssue();
        QTRY_VERIFY(!viewModel.isCreating());
        QCOMPARE(m_linear.requests().size(), 1);
        QVERIFY(viewModel.hasCreatedIssue());
    }

    void failedCreationLeavesTheComposerUsable_data()
    {
        QTest::addColumn<bool>("attach");
        QTest::addColumn<bool>("unencodableScreenshot");
        QTest::addColumn<QByteArray>("uploadBody"); // empty: the fixture
        QTest::addColumn<int>("putStatus");
        QTest::addColumn<bool>("putDropped");
        QTest::addColumn<QByteArray>("issueBody"); // empty: the fixture
        QTest::addColumn<bool>("issueRequested");
        QTest::addColumn<QString>("logLine"); // ending in ": ": a prefix

        // Rows fail at different steps: the IssueCreate answer, the FileUpload answer, the PUT's
        // status or connection, or encoding the image before anything is sent; issueRequested says
        // whether IssueCreate was reached.
        const QString prefix = QStringLiteral("Failed to create Linear issue: ");
        QTest::addRow("success false") << false << false << QByteArray() << 200 << false
                                       << QByteArray(R"({"data":{"issueCreate":{"success":false,"issue":null}}})") << true
                                       << prefix + QStringLiteral("Linear returned an invalid response.");
        QTest::addRow("GraphQL error") << false << false << QByteArray() << 200 << false
                                       << QByteArray(R"({"errors":[{"message":"title must not be empty"}]})") << true
                                       << prefix + QStringLiteral("Linear request failed: title must not be empty");
        QTest::addRow("upload refused by Linear")
            << true << false << QByteArray(R"({"data":{"fileUpload":{"success":false,"uploadFile":null}}})") << 200
            << false << QByteArray() << false << prefix + QStringLiteral("Linear returned an invalid response.");
        QTest::addRow("upload target answers 403")
            << true << false << QByteArray() << 403 << false << QByteArray() << false
            << prefix + QStringLiteral("An unexpected error occurred. Server responded with status code 403.");
        // Only the prefix is fixed, since the text for a dropped connection comes from the network
        // layer.
        QTest::addRow("network fails during the PUT") << true << false << QByteArray() << 200 << true << QByteArray()
                                                      << false << prefix;
        // A null QImage cannot be encoded, so no request is made at all.
        QTest::addRow("screenshot cannot be encoded")
            << true << true << QByteArray() << 200 << false << QByteArray() << false
            << prefix + QStringLiteral("Uploading the file to Linear failed.");
    }

    void failedCreationLeavesTheComposerUsable()
    {
        QFETCH(bool, attach);
        QFETCH(bool, unencodableScreenshot);
        QFETCH(QByteArray, uploadBody);
        QFETCH(int, putStatus);
        QFETCH(bool, putDropped);
        QFETCH(QByteArray, issueBody);
        QFETCH(bool, issueRequested);
        QFETCH(QString, logLine);

        configure(engineering);
        // Empty columns keep the fixtures set by init().
        if (!uploadBody.isEmpty())
            m_uploadReply = FixtureHttpServer::Response::json(200, uploadBody);
        m_putReply.status = putStatus;
        m_putReply.closeWithoutAnswer = putDropped;
        if (!issueBody.isEmpty())
            m_issueReply = FixtureHttpServer::Response::json(200, issueBody);

        // An empty QImage is passed for the unencodable row.
        LinearIssueResultViewModel viewModel(issue(), unencodableScreenshot ? QImage() : screenshot(), store(),
                                             connector());
        QTRY_VERIFY(viewModel.canCreateIssue());
        viewModel.setShouldAttachScreenshot(attach);
        m_linear.clearRequests();
        StdoutCapture log;
        viewModel.createIssue();
        QTRY_VERIFY(!viewModel.isCreating());
        const QStringList lines = log.lines();
        log.restore();

        bool issueCreateSent = false;
        // Any IssueCreate among the requests counts, whatever order they came in.
        for (const auto &request : m_linear.requests())
            issueCreateSent = issueCreateSent || callOf(request) == Call::issueCreate;
        QCOMPARE(issueCreateSent, issueRequested);
        if (unencodableScreenshot)
            QCOMPARE(m_linear.requests().size(), 0);

        QVERIFY(!lines.isEmpty());
        if (logLine.endsWith(QLatin1String(": ")))
            QVERIFY2(lines.last().startsWith(logLine) && lines.last().size() > logLine.size(), qPrintable(lines.last()));
        else
            QCOMPARE(lines.last(), logLine);
        for (const QString &line : lines)
            QVERIFY(!line.contains(typedKey));

        // The reason is shown as the log gives it; back to Ready with the edits intact.
        QCOMPARE(prefix(lines.last()) + viewModel.creationError(), lines.last());
        QVERIFY(!viewModel.creationError().isEmpty());
        QVERIFY(!viewModel.hasCreatedIssue());
        QVERIFY(viewModel.canCreateIssue());
        QVERIFY(viewModel.areOptionsEnabled());
        // The edited issue and the attach choice survive the failure.
        QCOMPARE(viewModel.issue(), issue());
        QCOMPARE(viewModel.shouldAttachScreenshot(), attach);

        // Trying again clears the reason while the new attempt runs.
        m_issueReply = FixtureHttpServer::Response::json(200, linearFixture(QStringLiteral("issue-create.json")));
        // Both replies go back to success; attach is switched off so a failing upload reply from
        // the row cannot repeat.
        m_putReply = FixtureHttpServer::Response{200, {}, {}};
        viewModel.setShouldAttachScreenshot(false);
        viewModel.createIssue();
        // Checked right after createIssue(), before any reply can arrive.
        QVERIFY(viewModel.creationError().isEmpty());
        QTRY_VERIFY(!viewModel.isCreating());
        QVERIFY(viewModel.hasCreatedIssue());
        QVERIFY(viewModel.creationError().isEmpty());
    }

    void createWithoutKeyOrTeamDoesNothing()
    {
        LinearIssueResultViewModel viewModel(issue(), screenshot(), store(), connector());
        viewModel.createIssue(); // no key, no team
        QVERIFY(!viewModel.isCreating());
        // A team without a stored key is still not enough to send anything.
        viewModel.setSelectedTeam(engineering); // a team but still no key
        viewModel.createIssue();
        QVERIFY(!viewModel.isCreating());
        QTest::qWait(100);
        QCOMPARE(m_linear.requests().size(), 0);
    }

private:
    // Each call builds a new store over the same keyring entry and preferences file, so what one
    // instance saves, the next reads.
    std::shared_ptr<LinearConfigurationStore> store() const
    {
        return std::make_shared<LinearConfigurationStorageService>(
            m_apiKeyKey, QStringLiteral("linear-default-team"), m_keychain,
            openUserDefaults(m_dir->filePath(QStringLiteral("kavelo.conf"))));
    }
    // A new client each call; tests share nothing through it.
    static std::shared_ptr<LinearConnector> connector() { return std::make_shared<LinearConnectionService>(); }

    void configure(const LinearTeam &defaultTeam) const
    {
        // Two separate store instances write, both into the same keyring entry and file.
        store()->saveAPIKey(typedKey);
        store()->saveDefaultTeam(defaultTeam);
    }

    static ExtractedIssue issue()
    {
        return ExtractedIssue{QStringLiteral("Crash on save"), QStringLiteral("The app crashes when saving.")};
    }

    // 24 by 16 in one colour, with a single different pixel at (3, 2) for the upload check to
    // compare.
    static QImage screenshot()
    {
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(QColor(0x20, 0x60, 0xa0));
        image.setPixelColor(3, 2, QColor(0xff, 0x80, 0x00));
        return image;
    }

    // m_storage answers any path, so this URL only has to point at that server.
    QString uploadUrl() const
    {
        return m_storage.baseUrl().toString() + QStringLiteral("/uploads/4c2a/9f1e/screenshot.png?signature=abc");
    }

    // m_linear plays the GraphQL endpoint, m_storage the upload target.
    FixtureHttpServer m_linear;
    FixtureHttpServer m_storage;
    std::shared_ptr<KeychainStore> m_keychain;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_apiKeyKey;
    // The replies init() resets and the handlers read; tests change them to script failures and
    // delays.
    FixtureHttpServer::Response m_teamsReply;
    FixtureHttpServer::Response m_issueReply;
    FixtureHttpServer::Response m_uploadReply;
    FixtureHttpServer::Response m_putReply;
};

QTEST_GUILESS_MAIN(TestLinearViewModels)
#include "tst_linearviewmodels.moc"
