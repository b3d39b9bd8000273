/*
 * Checks how LinearConfigurationStorageService splits the Linear setup between a keyring entry for
 * the API key and a JSON value in a preferences file for the default team, and when it counts as
 * configured. initTestCase builds one shared KeychainStorageService under a test service name, and
 * skips the whole run when there is no session bus. init gives each test a fresh temporary
 * preferences file and a per-process key name, and cleanup deletes that key so keyring state does
 * not carry over between tests. store() builds a new service over those same pieces, so calling it
 * again models a fresh instance reading the same storage.
 */
#include "integrations/KeychainStorageService.h"
#include "integrations/LinearConfigurationStorageService.h"
#include "integrations/UserDefaults.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace kavelo;

// The Linear connection over the real keyring (test service name) and a temporary preferences file.
class LinearConfigurationStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void notConfiguredUntilBothHalvesExist();
    void teamIsStoredAsJsonData();
    void undecodableTeamReadsAsAbsent_data();
    void undecodableTeamReadsAsAbsent();
    void clearConfiguration();
    void clearConfigurationWhenNothingIsStored();

private:
    LinearConfigurationStorageService store() const;

    // Created once per run; cleanup deletes the entry named by m_apiKeyKey after each test.
    std::shared_ptr<KeychainStore> m_keychain;
    // Recreated in init, so each test's preferences file starts absent and the previous directory
    // is removed along with its old owner.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    QString m_apiKeyKey;
};

static const LinearTeam engineering{QStringLiteral("a1b2c3"), QStringLiteral("Engineering"), QStringLiteral("ENG")};

void LinearConfigurationStoreTest::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs a session bus with an unlocked Secret Service (scripts/with-test-env)");
    m_keychain = std::make_shared<KeychainStorageService>(QStringLiteral("app.kavelo.Kavelo.tests"));
}

void LinearConfigurationStoreTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("kavelo.conf"));
    // The process id keeps the keyring entry name apart per run, e.g. pid 4242 gives
    // tst-4242-linear-api-key.
    m_apiKeyKey = QStringLiteral("tst-%1-linear-api-key").arg(QCoreApplication::applicationPid());
}

void LinearConfigurationStoreTest::cleanup()
{
    m_keychain->deleteValue(m_apiKeyKey);
}

LinearConfigurationStorageService LinearConfigurationStoreTest::store() const
{
    // The second argument is the preferences key that holds the team; the tests below also read
    // that key straight from the file.
    return LinearConfigurationStorageService(m_apiKeyKey, QStringLiteral("linear-default-team"), m_keychain,
                                             openUserDefaults(m_path));
}

void LinearConfigurationStoreTest::notConfiguredUntilBothHalvesExist()
{
    LinearConfigurationStorageService linear = store();
    QCOMPARE(linear.apiKey(), std::optional<QString>());
    QCOMPARE(linear.defaultTeam(), std::optional<LinearTeam>());
    QVERIFY(!linear.isConfigured());

    linear.saveAPIKey(QStringLiteral("lin_api_123"));
    QCOMPARE(linear.apiKey(), std::optional<QString>(QStringLiteral("lin_api_123")));
    QVERIFY(!linear.isConfigured()); // key only

    linear.saveDefaultTeam(engineering);
    QVERIFY(linear.isConfigured());
    // A fresh store() reads the team back from the file, so it was persisted and not just held in
    // this object.
    QCOMPARE(store().defaultTeam(), std::optional(engineering)); // seen by a fresh instance

    // Deleting the key behind the service's back shows that isConfigured looks at the keyring on
    // each call instead of reusing an earlier read.
    m_keychain->deleteValue(m_apiKeyKey);
    QVERIFY(!linear.isConfigured()); // team only
    QCOMPARE(linear.defaultTeam(), std::optional(engineering));
}

void LinearConfigurationStoreTest::teamIsStoredAsJsonData()
{
    store().saveDefaultTeam(engineering);
    const QVariant stored = openUserDefaults(m_path)->value(QStringLiteral("linear-default-team"));
    // The team must be stored as bytes; the string row in undecodableTeamReadsAsAbsent relies on
    // the stored type mattering.
    QCOMPARE(stored.typeId(), QMetaType::QByteArray);
    const QJsonObject json = QJsonDocument::fromJson(stored.toByteArray()).object();
    QCOMPARE(json, (QJsonObject{{QStringLiteral("id"), QStringLiteral("a1b2c3")},
                                {QStringLiteral("name"), QStringLiteral("Engineering")},
                                {QStringLiteral("key"), QStringLiteral("ENG")}}));
}

void LinearConfigurationStoreTest::undecodableTeamReadsAsAbsent_data()
{
    QTest::addColumn<QVariant>("stored");

    QTest::newRow("not json") << QVariant(QByteArray("not json"));
    QTest::newRow("empty data") << QVariant(QByteArray());
    QTest::newRow("missing key") << QVariant(QByteArray(R"({"id":"1","name":"Eng"})"));
    QTest::newRow("number id") << QVariant(QByteArray(R"({"id":1,"name":"Eng","key":"ENG"})"));
    QTest::newRow("array") << QVariant(QByteArray(R"([{"id":"1","name":"Eng","key":"ENG"}])"));
    // Same JSON text as a valid team, but typed as a string, so only the stored type makes it
    // unreadable.
    QTest::newRow("string instead of data") << QVariant(QStringLiteral(R"({"id":"1","name":"Eng","key":"ENG"})"));
}

void LinearConfigurationStoreTest::undecodableTeamReadsAsAbsent()
{
    QFETCH(QVariant, stored);
    openUserDefaults(m_path)->setValue(QStringLiteral("linear-default-team"), stored);
    LinearConfigurationStorageService linear = store();
    // With the key present, a false isConfigured below can only come from the unreadable team.
    linear.saveAPIKey(QStringLiteral("lin_api_123"));

    QCOMPARE(linear.defaultTeam(), std::optional<LinearTeam>());
    QVERIFY(!linear.isConfigured());
    // Reading does not throw the data away.
    QCOMPARE(openUserDefaults(m_path)->value(QStringLiteral("linear-default-team")), stored);
}

void LinearConfigurationStoreTest::clearConfiguration()
{
    LinearConfigurationStorageService linear = store();
    linear.saveAPIKey(QStringLiteral("lin_api_123"));
    linear.saveDefaultTeam(engineering);
    QVERIFY(linear.isConfigured());

    linear.clearConfiguration();
    QCOMPARE(linear.apiKey(), std::optional<QString>());
    QCOMPARE(linear.defaultTeam(), std::optional<LinearTeam>());
    QVERIFY(!linear.isConfigured());
    // Clearing removes the preference entry itself instead of writing an empty value.
    QVERIFY(!openUserDefaults(m_path)->contains(QStringLiteral("linear-default-team")));
}

void LinearConfigurationStoreTest::clearConfigurationWhenNothingIsStored()
{
    LinearConfigurationStorageService linear = store();
    // Clearing when neither half is stored must not fail or leave anything configured.
    linear.clearConfiguration();
    QVERIFY(!linear.isConfigured());
    QCOMPARE(linear.apiKey(), std::optional<QString>());
}

QTEST_GUILESS_MAIN(LinearConfigurationStoreTest)
#include "tst_linearconfigurationstore.moc"
