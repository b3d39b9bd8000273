// The device token is read from the keychain once per process and then kept in memory, so that a
// locked keyring whose unlock prompt the user dismissed is asked once, not on every request, and the
// device does not register again while it holds a token.
#include "ai/FixtureBackend.h"
#include "api/DeviceConnectionService.h"
#include "api/KaveloAPIClient.h"
#include "integrations/KeychainStorageService.h"
#include "support/PrivateSecretService.h"
#include "support/TaskRunner.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace kavelo;
using kavelo::test::FixtureBackend;
using kavelo::test::PrivateSecretService;
using kavelo::test::runTask;

namespace {

const QString tokenKey = QStringLiteral("pebvti-ydrpvh-jpgkl");
// Each keychain call of the probe is bounded by this (an unanswered prompt ends in it).
constexpr int keychainTimeoutMilliseconds = 1000;

// The real store, counting what is asked of it.
class CountingKeychain final : public KeychainStore
{
public:
    explicit CountingKeychain(QString service) : m_store(std::move(service)) {}
    void saveValue(const QString &value, const QString &key) override { ++saves; m_store.saveValue(value, key); }
    std::optional<QString> readValue(const QString &key) override { ++reads; return m_store.readValue(key); }
    void deleteValue(const QString &key) override { ++deletes; m_store.deleteValue(key); }
    int reads = 0;
    int saves = 0;
    int deletes = 0;

private:
    KeychainStorageService m_store;
};

OpenAIChatCompletionPayload samplePayload()
{
    return OpenAIChatCompletionPayload{QStringLiteral("gpt-4o-mini"),
                                       {OpenAIChatMessage{QStringLiteral("user"),
                                                          {OpenAIChatMessageContent::text(QStringLiteral("hi"))}}},
                                       std::nullopt};
}

// Child-process mode: three tokens in a row from one connector over whatever keyring the session
// bus offers, each on its own line, then the time they took.
int runProbe(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DeviceConnectionService connector(
        tokenKey,
        std::make_shared<KeychainStorageService>(QStringLiteral("app.kavelo.tests.locked"),
                                                 std::chrono::milliseconds(keychainTimeoutMilliseconds)),
        qEnvironmentVariable("KAVELO_TOKEN_PROBE_BACKEND"));
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 3; ++i) {
        const auto outcome = runTask(connector.currentDeviceToken());
        std::printf("token: %s\n", outcome.value ? qPrintable(*outcome.value) : "<failed>");
    }
    std::printf("elapsed: %lld\n", static_cast<long long>(clock.elapsed()));
    return 0;
}

} // namespace

class TestDeviceTokenMemory : public QObject
{
    Q_OBJECT

    FixtureBackend m_backend;

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus with an unlocked Secret Service (scripts/with-test-env)");
        QVERIFY(m_backend.start());
    }
    void init() { m_backend.reset(); }

    void tokenIsReadFromTheKeychainOnce_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored by an earlier run") << true;
        QTest::newRow("registered by this run") << false;
    }

    void tokenIsReadFromTheKeychainOnce()
    {
        QFETCH(bool, stored);
        const QString service = QStringLiteral("app.kavelo.tests.memory.%1.%2")
                                    .arg(QCoreApplication::applicationPid())
                                    .arg(QLatin1String(QTest::currentDataTag()));
        if (stored) {
            KeychainStorageService(service).saveValue(QStringLiteral("kept.fixture.token"), tokenKey);
            m_backend.acceptToken(QStringLiteral("kept.fixture.token"));
        }
        const auto keychain = std::make_shared<CountingKeychain>(service);
        const auto connector = std::make_shared<DeviceConnectionService>(tokenKey, keychain, m_backend.baseUrl());
        KaveloAPIClient first(connector, m_backend.baseUrl());
        KaveloAPIClient second(connector, m_backend.baseUrl());

        for (KaveloAPIClient *client : {&first, &second, &first, &second}) {
            const auto outcome = runTask(client->sendChatCompletion(samplePayload()));
            QVERIFY(outcome.finished);
            QVERIFY(!outcome.error);
        }
        QCOMPARE(keychain->reads, 1);
        QCOMPARE(m_backend.registrations(), stored ? 0 : 1);
        QCOMPARE(keychain->saves, stored ? 0 : 1);
        const auto assists = m_backend.requestsTo("/assist");
        QCOMPARE(assists.size(), 4);
        for (const auto &request : assists)
            QCOMPARE(request.header("Authorization"), assists.first().header("Authorization"));

        // A renewal still goes to the keychain (the old token is deleted, the new one stored) and
        // the new token is the one kept.
        m_backend.forgetTokens();
        QVERIFY(!runTask(first.sendChatCompletion(samplePayload())).error);
        QCOMPARE(keychain->deletes, 1);
        QCOMPARE(KeychainStorageService(service).readValue(tokenKey),
                 std::optional<QString>(QString::fromUtf8(m_backend.requestsTo("/assist").last().header("Authorization").mid(7))));
        QCOMPARE(keychain->reads, 1);
        KeychainStorageService(service).deleteValue(tokenKey);
    }

    void lockedKeyringIsAskedOnce()
    {
        // A keyring of its own on a private bus, holding nothing, locked: every keychain call would
        // raise an unlock prompt that nobody answers here.
        PrivateSecretService world;
        QVERIFY2(world.problem().isEmpty(), qPrintable(world.problem()));
        QProcessEnvironment &environment = world.environment();
        QVERIFY2(world.startBus(), qPrintable(world.problem()));
        QVERIFY2(world.startLockedKeyring({QStringLiteral("--label=other"), QStringLiteral("server"), QStringLiteral("other"),
                                           QStringLiteral("user"), QStringLiteral("other")},
                                          "other"),
                 qPrintable(world.problem()));

        QProcess probe;
        environment.insert(QStringLiteral("KAVELO_TOKEN_PROBE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("KAVELO_TOKEN_PROBE_BACKEND"), m_backend.baseUrl());
        probe.setProcessEnvironment(environment);
        QSignalSpy finished(&probe, &QProcess::finished);
        probe.start(QCoreApplication::applicationFilePath(), {});
        // The backend answers from this event loop: wait without blocking it.
        QVERIFY(finished.wait(60'000));
        QCOMPARE(probe.exitCode(), 0);

        // The probe's own lines (the store logs its failed save beside them).
        const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                      .filter(QRegularExpression(QStringLiteral("^(token|elapsed): ")));
        QCOMPARE(lines.size(), 4);
        // One registration; its token serves all three calls although the keyring could not keep it.
        QCOMPARE(m_backend.registrations(), 1);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("token: dev1.")), qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1), lines.at(0));
        QCOMPARE(lines.at(2), lines.at(0));
        // The keyring was asked once: one unanswered prompt's worth of waiting, where asking on
        // every read, delete and write would wait for each of them in turn.
        const int elapsed = lines.at(3).section(QLatin1Char(' '), 1).toInt();
        QVERIFY2(elapsed < 2 * keychainTimeoutMilliseconds, qPrintable(lines.at(3)));
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("KAVELO_TOKEN_PROBE"))
        return runProbe(argc, argv);
    QCoreApplication app(argc, argv);
    TestDeviceTokenMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_devicetokenmemory.moc"
