// The kavelo-server executable: its help and version, refusal of bad settings, a SIGTERM that
// arrives while a request waits for the model (the request completes, its count is committed, the
// process exits cleanly, and a restarted server on the same database reports the count), a
// SIGKILL in the middle of a burst (after the restart usage equals the answers delivered and the
// rest of the allowance can be used), SIGHUP with a broken certificate, and the operator's device
// commands. With KAVELO_TEST_BACKEND=postgres the server runs on KAVELO_TEST_POSTGRES_URL.
#include "FakeUpstream.h"
#include "TestHttpClient.h"

#include <boost/asio.hpp>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <atomic>
#include <filesystem>
#include <future>
#include <sstream>

#include <csignal>
#include <unistd.h>

using namespace kavelo;
using namespace std::chrono_literals;

namespace {

// Reads a fixture from the KAVELO_SERVER_FIXTURES directory in binary mode and returns its whole
// contents as one string, so request bodies reach the server byte for byte.
std::string fixture(const char *name)
{
    std::ifstream file(std::string(KAVELO_SERVER_FIXTURES "/") + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Binding to port 0 on loopback makes the kernel choose an unused port; the port is read back and
// the acceptor closes when it leaves scope, leaving the port free for the server process to bind.
std::uint16_t freePort()
{
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::acceptor probe(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return probe.local_endpoint().port();
}

} // namespace

// Each slot runs the real server binary as a child process, talks to it through TestHttpClient,
// and points its upstream at an in-process FakeUpstream whose delay decides how long a request
// waits for the model.
class ServerProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void helpListsEverySetting();
    void versionIsPrinted();
    void badSettingsStopBeforeServing();
    void sigtermLetsRunningRequestsFinish();
    void sigkillMidBurstLosesAndKeepsNoUnit();
    void sighupWithBrokenCertificateKeepsServing();
    void deviceCommandsWorkOnTheServersDatabase();

private:
    // Both server runs in one slot and the separate devices command use this location, so they all
    // read and write the same data.
    QString database() const;
    QProcessEnvironment environment() const;
    bool startServer(QProcess &process, std::uint16_t port, const QStringList &extra = {});

    // Outlives every slot, so the SQLite file and the certificate copies stay on disk between the
    // runs of one slot.
    QTemporaryDir m_dir;
    // Replaced at the start of each slot that starts a server, before startServer reads its base
    // URL; the slots that only run the binary never create it.
    std::unique_ptr<FakeUpstream> m_upstream;
};

QString ServerProcessTest::database() const
{
    if (qgetenv("KAVELO_TEST_BACKEND") == "postgres")
        return QString::fromLocal8Bit(qgetenv("KAVELO_TEST_POSTGRES_URL"));
    return m_dir.filePath(QStringLiteral("server.sqlite3"));
}

// The upstream key travels only in the environment, never on the command line, which lets the
// SIGTERM test check that it never appears in the log.
QProcessEnvironment ServerProcessTest::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KAVELO_UPSTREAM_KEY"), QStringLiteral("sk-process-test"));
    environment.insert(QStringLiteral("KAVELO_DATABASE"), database());
    return environment;
}

// Requires m_upstream to be set. The server counts as ready only when /healthz answers 200, polled
// up to 100 times with 50 ms pauses, about five seconds in all. When extra carries --tls-cert, the
// probe trusts the loopback fixture certificate so the TLS handshake can succeed.
bool ServerProcessTest::startServer(QProcess &process, std::uint16_t port, const QStringList &extra)
{
    process.setProcessEnvironment(environment());
    const bool tls = extra.contains(QStringLiteral("--tls-cert"));
    process.start(QStringLiteral(KAVELO_SERVER_EXECUTABLE),
                  QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
                              QStringLiteral("--upstream-url"), QString::fromStdString(m_upstream->baseUrl()),
                              QStringLiteral("--threads"), QStringLiteral("2")}
                      + extra);
    // waitForStarted only confirms that the process was launched, not that it is listening yet;
    // the health polling below covers that.
    if (!process.waitForStarted())
        return false;
    const TestHttpClient client(port, tls ? std::string(KAVELO_SERVER_FIXTURES "/loopback-cert.pem") : std::string());
    for (int i = 0; i < 100; ++i) {
        if (client.request("GET", "/healthz").status == 200)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Every command-line flag must appear in the help next to its environment variable, and the
// default listen address must appear too; the two TLS flags have no variable listed.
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

void ServerProcessTest::versionIsPrinted()
{
    QProcess process;
    process.start(QStringLiteral(KAVELO_SERVER_EXECUTABLE), {QStringLiteral("--version")});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 0);
    // Anchored at both ends: standard output must be exactly one line holding the name and a
    // three-part version.
    QVERIFY(QRegularExpression(QStringLiteral("^kavelo-server \\d+\\.\\d+\\.\\d+\n$"))
                .match(QString::fromUtf8(process.readAllStandardOutput()))
                .hasMatch());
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
    // The process id in the device name keeps parallel runs that share one Postgres database from
    // using the same device.
    const std::string token = client.newToken("process-test-device-" + std::to_string(::getpid()));
    QVERIFY(!token.empty());

    // With an 800 ms answer time and a 300 ms pause, SIGTERM arrives while the fake model still
    // holds the request, about 500 ms before it answers.
    m_upstream->setDelay(800ms);
    auto running = std::async(std::launch::async, [&] { return client.assist(token, fixture("action-request.json")); });
    std::this_thread::sleep_for(300ms);
    QCOMPARE(m_upstream->requestCount(), 1); // the request is waiting for the model
    ::kill(pid_t(server.processId()), SIGTERM);

    // Blocks until the in-flight request returns; a 200 here shows the shutdown waited for it
    // instead of dropping the connection.
    const TestResponse answer = running.get();
    QCOMPARE(answer.status, 200u);
    QVERIFY(server.waitForFinished(10000));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
    // The server logs to standard output: one line per request with its path and status, plus a
    // final stop line.
    const QString log = QString::fromUtf8(server.readAllStandardOutput());
    QVERIFY(log.contains(QStringLiteral("\"path\":\"/assist\",\"status\":200")));
    QVERIFY(log.contains(QStringLiteral("kavelo-server stopped")));
    QVERIFY(!log.contains(QStringLiteral("sk-process-test")));

    // The first process has exited, so the same port can be bound again; with no delay the
    // restarted server answers at once.
    m_upstream->setDelay(0ms);
    QProcess restarted;
    QVERIFY(startServer(restarted, port));
    const QJsonObject usage = QJsonDocument::fromJson(QByteArray::fromStdString(client.usage(token).body)).object();
    // A count of 1 after the restart shows that the unit for the request answered during shutdown
    // was committed to the database, not lost.
    QCOMPARE(usage.value(QStringLiteral("actionsUsed")).toInt(), 1);
    ::kill(pid_t(restarted.processId()), SIGTERM);
    QVERIFY(restarted.waitForFinished(10000));
    QCOMPARE(restarted.exitCode(), 0);
}

void ServerProcessTest::sigkillMidBurstLosesAndKeepsNoUnit()
{
    m_upstream = std::make_unique<FakeUpstream>();
    const std::uint16_t port = freePort();
    // An allowance of 12 is exactly two rounds of six requests, so the later loop can spend the
    // remainder and then hit the limit.
    const QStringList limit{QStringLiteral("--actions-limit"), QStringLiteral("12")};
    QProcess server;
    QVERIFY(startServer(server, port, limit));
    const TestHttpClient client(port);
    const std::string token = client.newToken("crash-test-device-" + std::to_string(::getpid()));
    QVERIFY(!token.empty());

    // Six clients send one request after another; the model takes 400 ms per answer, so when the
    // process is killed six requests hold reserved units and six answers have been delivered.
    m_upstream->setDelay(400ms);
    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 6; ++i) {
        // Each client loops until a response other than 200; once the server is killed, its next
        // request fails and the thread ends on its own.
        clients.emplace_back([&] {
            while (!stop) {
                const TestResponse answer = client.assist(token, fixture("action-request.json"));
                if (answer.status == 200)
                    ++delivered;
                else
                    break;
            }
        });
    }
    // With 400 ms answers, 650 ms falls after the first round of six answers and during the second
    // round.
    std::this_thread::sleep_for(650ms);
    ::kill(pid_t(server.processId()), SIGKILL);
    // Set after the kill, so no client stops early while the server is still healthy; the threads
    // that are blocked return through the failed connection.
    stop = true;
    for (auto &thread : clients)
        thread.join();
    QVERIFY(server.waitForFinished(10000));
    QVERIFY(delivered > 0);
    // The bounds rule out both a kill that landed before any answer and one that landed after the
    // whole allowance was spent.
    QVERIFY(delivered < 12);

    m_upstream->setDelay(0ms);
    QProcess restarted;
    QVERIFY(startServer(restarted, port, limit));
    const QJsonObject usage = QJsonDocument::fromJson(QByteArray::fromStdString(client.usage(token).body)).object();
    // Six units were reserved when the process died; they are all given back. A unit committed
    // in the instant before its answer was written may stay (its answer had left in all but name).
    const int used = usage.value(QStringLiteral("actionsUsed")).toInt(-1);
    // For example, with 6 delivered, a usage of 6 or 7 passes and anything else fails.
    QVERIFY2(used >= delivered && used <= delivered + 1,
             qPrintable(QStringLiteral("%1 used for %2 delivered").arg(used).arg(delivered.load())));
    // The whole rest of the allowance is usable: nothing is refused while units remain.
    for (int i = used; i < 12; ++i)
        QCOMPARE(client.assist(token, fixture("action-request.json")).status, 200u);
    // With 6 used, six more requests succeed and the thirteenth is refused with 429, proving the
    // released reservations count as free units.
    QCOMPARE(client.assist(token, fixture("action-request.json")).status, 429u);
    ::kill(pid_t(restarted.processId()), SIGTERM);
    QVERIFY(restarted.waitForFinished(10000));
    // The reclaim message is written by the restarted server, so reading its output after it exits
    // shows that the unfinished reservations were found at startup.
    QVERIFY(QString::fromUtf8(restarted.readAllStandardOutput())
                .contains(QStringLiteral("usage units reserved by requests that never finished")));
}

void ServerProcessTest::sighupWithBrokenCertificateKeepsServing()
{
    m_upstream = std::make_unique<FakeUpstream>();
    const std::string cert = m_dir.filePath(QStringLiteral("cert.pem")).toStdString();
    const std::string key = m_dir.filePath(QStringLiteral("key.pem")).toStdString();
    // Copies of the fixture key pair go into the temporary directory so that the certificate can
    // be corrupted without touching the fixtures.
    std::filesystem::copy_file(KAVELO_SERVER_FIXTURES "/loopback-cert.pem", cert,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(KAVELO_SERVER_FIXTURES "/loopback-key.pem", key,
                               std::filesystem::copy_options::overwrite_existing);
    const std::uint16_t port = freePort();
    QProcess server;
    QVERIFY(startServer(server, port,
                        {QStringLiteral("--tls-cert"), QString::fromStdString(cert), QStringLiteral("--tls-key"),
                         QString::fromStdString(key)}));
    // Trusts the original fixture certificate, which the server keeps using after the failed
    // reload.
    const TestHttpClient secure(port, KAVELO_SERVER_FIXTURES "/loopback-cert.pem");

    // Truncates the file and writes a PEM header followed by a body that is not valid base64, so
    // the reload triggered next must fail.
    std::ofstream(cert, std::ios::trunc) << "-----BEGIN CERTIFICATE-----\ngarbage\n";
    ::kill(pid_t(server.processId()), SIGHUP);
    std::this_thread::sleep_for(300ms);
    // The process must still be running after the failed reload, and a new TLS handshake must
    // still succeed with the certificate loaded at startup.
    QCOMPARE(server.state(), QProcess::Running);
    QCOMPARE(secure.request("GET", "/healthz").status, 200u);

    ::kill(pid_t(server.processId()), SIGTERM);
    QVERIFY(server.waitForFinished(10000));
    QCOMPARE(server.exitCode(), 0);
    const QString log = QString::fromUtf8(server.readAllStandardOutput());
    // Exactly one failure line shows that the single SIGHUP caused one reload attempt.
    QCOMPARE(log.count(QStringLiteral("TLS reload failed")), 1);
    QCOMPARE(log.count(QLatin1Char('\n')), 5); // start, two /healthz requests, the reload, stop
}

void ServerProcessTest::deviceCommandsWorkOnTheServersDatabase()
{
    m_upstream = std::make_unique<FakeUpstream>();
    const std::uint16_t port = freePort();
    QProcess server;
    QVERIFY(startServer(server, port));
    const TestHttpClient client(port);
    const std::string token = client.newToken("admin-test-device-" + std::to_string(::getpid()));
    // The device id is the part of the token before its first dot.
    const QString id = QString::fromStdString(token.substr(0, token.find('.')));

    // Runs the devices subcommand as a separate process with the same environment, so it reaches
    // the server's database. On the expected exit code it returns standard output; otherwise it
    // prints standard error as a warning and returns a marker string that fails any later contains
    // check.
    auto command = [this](const QStringList &arguments, int expectedExit) {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(KAVELO_SERVER_EXECUTABLE), QStringList{QStringLiteral("devices")} + arguments);
        process.waitForFinished(20000);
        if (process.exitCode() != expectedExit)
            qWarning("%s", process.readAllStandardError().constData());
        return process.exitCode() == expectedExit ? QString::fromUtf8(process.readAllStandardOutput())
                                                  : QStringLiteral("<exit code %1>").arg(process.exitCode());
    };
    QVERIFY(command({QStringLiteral("list")}, 0).contains(id));
    // Changing the limit from the command line must show at once in the running server's usage
    // answer, without a restart.
    command({QStringLiteral("set-limit"), id, QStringLiteral("3")}, 0);
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(client.usage(token).body))
                 .object()
                 .value(QStringLiteral("actionsLimit"))
                 .toInt(),
             3);
    command({QStringLiteral("revoke"), id}, 0);
    // After revoke, the running server rejects the token with 401.
    QCOMPARE(client.usage(token).status, 401u);
    // An unknown device is expected to exit with 1 and an unknown subcommand with 2.
    command({QStringLiteral("reset-usage"), QStringLiteral("no-such-device")}, 1);
    command({QStringLiteral("explode")}, 2);
    ::kill(pid_t(server.processId()), SIGTERM);
    QVERIFY(server.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(ServerProcessTest)
#include "tst_server_process.moc"
