// The kavelo-server executable: its help, refusal of bad settings, and a SIGTERM that arrives
// while a request waits for the model: the request completes, its count is committed, the process
// exits cleanly, and a restarted server on the same database reports the count.
#include "FakeUpstream.h"
#include "TestHttpClient.h"

#include <boost/asio.hpp>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <future>
#include <sstream>

#include <csignal>

using namespace kavelo;
using namespace std::chrono_literals;

namespace {

std::string fixture(const char *name)
{
    std::ifstream file(std::string(KAVELO_SERVER_FIXTURES "/") + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::uint16_t freePort()
{
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::acceptor probe(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return probe.local_endpoint().port();
}

} // namespace

class ServerProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void helpListsEverySetting();
    void badSettingsStopBeforeServing();
    void sigtermLetsRunningRequestsFinish();

private:
    bool startServer(QProcess &process, std::uint16_t port);

    QTemporaryDir m_dir;
    std::unique_ptr<FakeUpstream> m_upstream;
};

bool ServerProcessTest::startServer(QProcess &process, std::uint16_t port)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KAVELO_UPSTREAM_KEY"), QStringLiteral("sk-process-test"));
    environment.insert(QStringLiteral("KAVELO_DATABASE"), m_dir.filePath(QStringLiteral("server.sqlite3")));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KAVELO_SERVER_EXECUTABLE),
                  {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--upstream-url"),
                   QString::fromStdString(m_upstream->baseUrl()), QStringLiteral("--threads"), QStringLiteral("2")});
    if (!process.waitForStarted())
        return false;
    for (int i = 0; i < 100; ++i) {
        if (TestHttpClient(port).request("GET", "/").status == 404)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

void ServerProcessTest::helpListsEverySetting()
{
    QProcess process;
    process.start(QStringLiteral(KAVELO_SERVER_EXECUTABLE), {QStringLiteral("--help")});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 0);
    const QString help = QString::fromUtf8(process.readAllStandardOutput());
    for (const char *setting : {"--listen", "KAVELO_LISTEN", "--database", "KAVELO_DATABASE", "--upstream-url",
                                "KAVELO_UPSTREAM_URL", "--upstream-key", "KAVELO_UPSTREAM_KEY", "--model-map",
                                "KAVELO_MODEL_MAP", "--actions-limit", "KAVELO_ACTIONS_LIMIT", "--selections-limit",
                                "KAVELO_SELECTIONS_LIMIT", "--max-body", "KAVELO_MAX_BODY", "--register-rate",
                                "KAVELO_REGISTER_RATE", "--tls-cert", "--tls-key", "127.0.0.1:8787"})
        QVERIFY2(help.contains(QLatin1String(setting)), setting);
}

void ServerProcessTest::badSettingsStopBeforeServing()
{
    QProcess process;
    process.start(QStringLiteral(KAVELO_SERVER_EXECUTABLE),
                  {QStringLiteral("--upstream-url"), QStringLiteral("http://models.example.com/v1")});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("https://")));
}

void ServerProcessTest::sigtermLetsRunningRequestsFinish()
{
    m_upstream = std::make_unique<FakeUpstream>();
    const std::uint16_t port = freePort();
    QProcess server;
    QVERIFY(startServer(server, port));
    const TestHttpClient client(port);
    const std::string token = client.newToken("process-test-device");
    QVERIFY(!token.empty());

    m_upstream->setDelay(800ms);
    auto running = std::async(std::launch::async, [&] { return client.assist(token, fixture("action-request.json")); });
    std::this_thread::sleep_for(300ms);
    QCOMPARE(m_upstream->requestCount(), 1); // the request is waiting for the model
    ::kill(pid_t(server.processId()), SIGTERM);

    const TestResponse answer = running.get();
    QCOMPARE(answer.status, 200u);
    QVERIFY(server.waitForFinished(10000));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
    const QString log = QString::fromUtf8(server.readAllStandardOutput());
    QVERIFY(log.contains(QStringLiteral("\"path\":\"/assist\",\"status\":200")));
    QVERIFY(log.contains(QStringLiteral("kavelo-server stopped")));
    QVERIFY(!log.contains(QStringLiteral("sk-process-test")));

    m_upstream->setDelay(0ms);
    QProcess restarted;
    QVERIFY(startServer(restarted, port));
    const QJsonObject usage = QJsonDocument::fromJson(QByteArray::fromStdString(client.usage(token).body)).object();
    QCOMPARE(usage.value(QStringLiteral("actionsUsed")).toInt(), 1);
    ::kill(pid_t(restarted.processId()), SIGTERM);
    QVERIFY(restarted.waitForFinished(10000));
    QCOMPARE(restarted.exitCode(), 0);
}

QTEST_GUILESS_MAIN(ServerProcessTest)
#include "tst_server_process.moc"
