#include "integrations/IntegrationsLog.h"
#include "integrations/KeychainStorageService.h"

#include "core/ConsoleLog.h"
#include "support/PrivateSecretService.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace kavelo;
using kavelo::test::PrivateSecretService;

namespace {

// A service name of its own, so that the test never touches the application's items even when it
// is run against a real desktop session.
QString testServiceName()
{
    return QStringLiteral("app.kavelo.Kavelo.tests");
}

QString uniqueKey(const char *name)
{
    return QStringLiteral("tst-%1-%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(name));
}

// Runs secret-tool (libsecret's command line) on the current session bus.
QString secretTool(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(QStringLiteral("secret-tool"), arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

int itemCount(const QString &service, const QString &key)
{
    const QString listing = secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("server"),
                                        service, QStringLiteral("user"), key});
    return int(listing.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^\\["))).size());
}

// Child-process mode: the store on whatever bus DBUS_SESSION_BUS_ADDRESS names, with results on
// stdout. A libsecret connection to the session bus is made once per process, so a bus without a
// keyring can only be tried in a process of its own.
int runProbe(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int timeoutMs = qEnvironmentVariableIntValue("KAVELO_KEYCHAIN_PROBE_TIMEOUT_MS");
    KeychainStorageService store(testServiceName(), std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 25000));
    store.saveValue(QStringLiteral("probe-secret"), QStringLiteral("probe-key"));
    const std::optional<QString> value = store.readValue(QStringLiteral("probe-key"));
    logLine(lcKeychain, QStringLiteral("read: ") + value.value_or(QStringLiteral("<none>")));
    store.deleteValue(QStringLiteral("probe-key"));
    logLine(lcKeychain, QStringLiteral("finished"));
    return 0;
}

} // namespace

class KeychainStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void saveReadDeleteRoundTrip();
    void itemLayoutIsReadableByOtherTools();
    void readOfUnknownKeyIsNone();
    void instancesShareItems();
    void invalidUtf8ReadsAsNone();
    void unreachableSecretService_data();
    void unreachableSecretService();
};

void KeychainStoreTest::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs a session bus with an unlocked Secret Service (scripts/with-test-env)");
}

void KeychainStoreTest::saveReadDeleteRoundTrip()
{
    KeychainStorageService store(testServiceName());
    const QString key = uniqueKey("round-trip");

    store.saveValue(QStringLiteral("first"), key);
    QCOMPARE(store.readValue(key), std::optional<QString>(QStringLiteral("first")));

    // Saving again replaces: exactly one item is left and it holds the second value.
    const QString second = QStringLiteral("sëcond ✓ \"token\"\nline");
    store.saveValue(second, key);
    QCOMPARE(store.readValue(key), std::optional<QString>(second));
    QCOMPARE(itemCount(testServiceName(), key), 1);

    store.deleteValue(key);
    QCOMPARE(store.readValue(key), std::optional<QString>());
    QCOMPARE(itemCount(testServiceName(), key), 0);

    // An empty value is a value, not an absence.
    store.saveValue(QString(), key);
    QCOMPARE(store.readValue(key), std::optional<QString>(QString()));
    store.deleteValue(key);
}

void KeychainStoreTest::itemLayoutIsReadableByOtherTools()
{
    // service = server attribute, key = user attribute, data = the UTF-8 bytes of the value.
    KeychainStorageService store(testServiceName());
    const QString key = uniqueKey("layout");
    store.saveValue(QStringLiteral("lin_api_ä"), key);
    QCOMPARE(secretTool({QStringLiteral("lookup"), QStringLiteral("server"), testServiceName(),
                         QStringLiteral("user"), key}),
             QStringLiteral("lin_api_ä"));
    // Another service name does not see the item.
    QCOMPARE(KeychainStorageService(testServiceName() + QStringLiteral(".other")).readValue(key),
             std::optional<QString>());
    store.deleteValue(key);
}

void KeychainStoreTest::readOfUnknownKeyIsNone()
{
    KeychainStorageService store(testServiceName());
    const QString key = uniqueKey("never-saved");
    QCOMPARE(store.readValue(key), std::optional<QString>());
    store.deleteValue(key); // nothing to delete: no effect, no error
    QCOMPARE(store.readValue(key), std::optional<QString>());
}

void KeychainStoreTest::instancesShareItems()
{
    const QString key = uniqueKey("shared");
    KeychainStorageService(testServiceName()).saveValue(QStringLiteral("device-token"), key);
    QCOMPARE(KeychainStorageService(testServiceName()).readValue(key),
             std::optional<QString>(QStringLiteral("device-token")));
    KeychainStorageService(testServiceName()).deleteValue(key);
}

void KeychainStoreTest::invalidUtf8ReadsAsNone()
{
    const QString key = uniqueKey("invalid-utf8");
    secretTool({QStringLiteral("store"), QStringLiteral("--label=kavelo test"), QStringLiteral("xdg:schema"),
                QStringLiteral("org.qt.keychain"), QStringLiteral("server"), testServiceName(),
                QStringLiteral("user"), key, QStringLiteral("type"), QStringLiteral("plaintext")},
               QByteArray("\xff\xfe broken"));
    if (itemCount(testServiceName(), key) == 0)
        QSKIP("secret-tool refused to store invalid UTF-8");
    KeychainStorageService store(testServiceName());
    QCOMPARE(store.readValue(key), std::optional<QString>());
    store.deleteValue(key);
    QCOMPARE(itemCount(testServiceName(), key), 0);
}

void KeychainStoreTest::unreachableSecretService_data()
{
    QTest::addColumn<QString>("setup");

    QTest::newRow("no bus at the address") << QStringLiteral("dead-address");
    QTest::newRow("bus without a Secret Service") << QStringLiteral("empty-bus");
    QTest::newRow("locked keyring") << QStringLiteral("locked-keyring");
}

void KeychainStoreTest::unreachableSecretService()
{
    QFETCH(QString, setup);

    PrivateSecretService world;
    QVERIFY2(world.problem().isEmpty(), qPrintable(world.problem()));
    QProcessEnvironment &environment = world.environment();

    if (setup == QLatin1String("dead-address")) {
        world.pointAtAMissingBus();
    } else {
        // A private bus that activates nothing: no service directories, so no keyring is started
        // on it unless we start one ourselves.
        QVERIFY2(world.startBus(), qPrintable(world.problem()));
    }

    if (setup == QLatin1String("locked-keyring")) {
        // A keyring of its own holding an item, then locked, so the shared test keyring stays open.
        QVERIFY2(world.startLockedKeyring({QStringLiteral("--label=probe"), QStringLiteral("server"), testServiceName(),
                                           QStringLiteral("user"), QStringLiteral("probe-key")},
                                          "stored-before"),
                 qPrintable(world.problem()));
        // Unlocking would need a prompt nobody answers: bound each call to one second.
        environment.insert(QStringLiteral("KAVELO_KEYCHAIN_PROBE_TIMEOUT_MS"), QStringLiteral("1000"));
    }

    QProcess probe;
    environment.insert(QStringLiteral("KAVELO_KEYCHAIN_PROBE"), QStringLiteral("1"));
    probe.setProcessEnvironment(environment);
    probe.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(probe.waitForFinished(60000));

    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    const QRegularExpression failure(QStringLiteral("^Failed to save keychain value for probe-key: ([1-9][0-9]*)$"));
    QVERIFY2(failure.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1), QStringLiteral("read: <none>"));
    QCOMPARE(lines.at(2), QStringLiteral("finished"));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("KAVELO_KEYCHAIN_PROBE"))
        return runProbe(argc, argv);
    QCoreApplication app(argc, argv);
    KeychainStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychainstore.moc"
