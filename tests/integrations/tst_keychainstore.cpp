#include "integrations/KeychainStorageService.h"

#include "core/ConsoleLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace kavelo;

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
    logLine(QStringLiteral("read: ") + value.value_or(QStringLiteral("<none>")));
    store.deleteValue(QStringLiteral("probe-key"));
    logLine(QStringLiteral("finished"));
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

namespace {

// Stops the processes a test case started, last first, when the case ends however it ends.
struct ProcessGroup
{
    std::vector<std::unique_ptr<QProcess>> processes;

    QProcess *add()
    {
        processes.push_back(std::make_unique<QProcess>());
        return processes.back().get();
    }
    ~ProcessGroup()
    {
        for (auto it = processes.rbegin(); it != processes.rend(); ++it) {
            (*it)->terminate();
            if (!(*it)->waitForFinished(3000))
                (*it)->kill();
            (*it)->waitForFinished(1000);
        }
    }
};

bool runTool(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
             const QByteArray &input = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

} // namespace

void KeychainStoreTest::unreachableSecretService()
{
    QFETCH(QString, setup);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir(dir.path()).mkdir(QStringLiteral("run"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    // Keyring files live under the XDG data home: keep them away from the shared test keyring.
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.insert(QLatin1String(variable), dir.path());
    environment.remove(QStringLiteral("DISPLAY")); // no X11 autolaunch of another bus, no prompter
    ProcessGroup started;

    if (setup == QLatin1String("dead-address")) {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
    } else {
        // A private bus that activates nothing: no service directories, so no keyring is started
        // on it unless we start one ourselves.
        const QString config = dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:path=%1</listen>"
                                  "<auth>EXTERNAL</auth><policy context=\"default\">"
                                  "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                  "<allow own=\"*\"/></policy></busconfig>")
                       .arg(dir.filePath(QStringLiteral("bus")))
                       .toUtf8());
        file.close();
        QProcess *bus = started.add();
        bus->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                                   QStringLiteral("--config-file=") + config});
        QVERIFY(bus->waitForStarted());
        QVERIFY(bus->waitForReadyRead(5000));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(bus->readLine()).trimmed());
    }

    if (setup == QLatin1String("locked-keyring")) {
        // A keyring of its own holding an item, then locked, so the shared test keyring stays open.
        QProcess *keyring = started.add();
        keyring->setProcessEnvironment(environment);
        keyring->start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        QVERIFY(keyring->waitForStarted());
        keyring->write("probe-password");
        keyring->closeWriteChannel();
        const QStringList storeItem{QStringLiteral("store"), QStringLiteral("--label=probe"), QStringLiteral("server"),
                                    testServiceName(), QStringLiteral("user"), QStringLiteral("probe-key")};
        QTRY_VERIFY_WITH_TIMEOUT(runTool(QStringLiteral("secret-tool"), storeItem, environment, "stored-before"), 5000);
        QVERIFY(runTool(QStringLiteral("gdbus"),
                        {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                         QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
                         QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
                         QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                         QStringLiteral("['/org/freedesktop/secrets/aliases/default']")},
                        environment));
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
