// The Integrations section: permission rows over the real permissions checker (screen capture) and
// a scripted one (outcomes the desktop decides), and the Linear connection in the real keyring and
// preferences file.
#include "core/Error.h"
#include "integrations/KeychainStorageService.h"
#include "integrations/LinearConfigurationStorageService.h"
#include "integrations/LinearConnectionService.h"
#include "integrations/PermissionsCheckingService.h"
#include "integrations/UserDefaults.h"
#include "support/ScriptedPermissionsChecker.h"
#include "support/StdoutCapture.h"
#include "ui/settings/IntegrationsSettingsViewModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kavelo;
using namespace kavelo::test;

namespace {

// Reads through the property system, as QML would, keyed by the row's permission name such as
// "contacts"; a name missing from the map gives an empty string.
QString statusOf(const IntegrationsSettingsViewModel &integrations, const char *permission)
{
    return integrations.property("permissionStatuses").toMap().value(QString::fromLatin1(permission)).toString();
}

} // namespace

class IntegrationsSettingsTest : public QObject
{
    Q_OBJECT

private:
    // Emplaced anew by init(), so each test function gets its own preferences file.
    std::optional<QTemporaryDir> m_dir;
    // A real keyring service whose service name is unique to the test function.
    std::shared_ptr<KeychainStorageService> m_keychain;
    // Statuses and request outcomes are set by each test; the checker records every request and
    // every settings page it was asked to open.
    std::shared_ptr<ScriptedPermissionsChecker> m_permissions;
    // Incremented by init(), together with the process id giving each keyring service name its own
    // suffix.
    int m_serviceCounter = 0;

    // Each call makes a new store over the same keyring service and the same preferences file,
    // with the key name for the API key and the one for the default team.
    std::shared_ptr<LinearConfigurationStorageService> makeLinearStore() const
    {
        return std::make_shared<LinearConfigurationStorageService>(
            QStringLiteral("linear-api-key"), QStringLiteral("linear-default-team"), m_keychain,
            openUserDefaults(m_dir->filePath(QStringLiteral("kavelo.conf"))));
    }
    // Without an explicit checker the scripted one is used.
    std::unique_ptr<IntegrationsSettingsViewModel> makeViewModel(std::shared_ptr<PermissionsChecker> checker = nullptr)
    {
        return std::make_unique<IntegrationsSettingsViewModel>(checker ? checker : m_permissions, makeLinearStore());
    }

private Q_SLOTS:
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        // A service name of its own per test function: no test sees another's key.
        m_keychain = std::make_shared<KeychainStorageService>(
            QStringLiteral("app.kavelo.tests.integrations.%1.%2").arg(QCoreApplication::applicationPid()).arg(++m_serviceCounter));
        m_permissions = std::make_shared<ScriptedPermissionsChecker>();
        // Requests succeed and grant access unless a test sets a failure.
        m_permissions->grantOnRequest = true;
    }
    // The keyring lives outside the temporary directory, so the stored key is removed after each
    // test.
    void cleanup() { m_keychain->deleteValue(QStringLiteral("linear-api-key")); }

    void rowsAreListedInOrder()
    {
        // A static list, the same whatever checker a view model was made with.
        const QVariantList rows = IntegrationsSettingsViewModel::permissions();
        QStringList titles, descriptions;
        for (const QVariant &row : rows) {
            titles << row.toMap().value(QStringLiteral("title")).toString();
            descriptions << row.toMap().value(QStringLiteral("description")).toString();
        }
        QCOMPARE(titles, (QStringList{QStringLiteral("Screen Recording"), QStringLiteral("Contacts"),
                                      QStringLiteral("Calendars"), QStringLiteral("Reminders")}));
        QCOMPARE(descriptions.first(), QStringLiteral("Required to capture screenshots."));
        // Each row carries the lower-case name that requestAccess and openSettings take.
        QCOMPARE(rows.at(1).toMap().value(QStringLiteral("permission")).toString(), QStringLiteral("contacts"));
    }

    void statusesAreReadAtCreationAndOnRefresh()
    {
        // Permissions not listed here, including screen recording, report notDetermined.
        m_permissions->statuses = {{SystemPermission::contacts, PermissionStatus::denied},
                                   {SystemPermission::calendars, PermissionStatus::granted}};
        auto integrations = makeViewModel();
        QCOMPARE(statusOf(*integrations, "screen-recording"), QStringLiteral("notDetermined"));
        QCOMPARE(statusOf(*integrations, "contacts"), QStringLiteral("denied"));
        QCOMPARE(statusOf(*integrations, "calendars"), QStringLiteral("granted"));
        QCOMPARE(statusOf(*integrations, "reminders"), QStringLiteral("notDetermined"));

        // Changes outside are seen only when the section comes on screen again.
        m_permissions->statuses[SystemPermission::contacts] = PermissionStatus::granted;
        // The view model keeps the statuses it read at creation until asked to refresh.
        QCOMPARE(statusOf(*integrations, "contacts"), QStringLiteral("denied"));
        QSignalSpy changed(integrations.get(), &IntegrationsSettingsViewModel::permissionStatusesChanged);
        QVERIFY(QMetaObject::invokeMethod(integrations.get(), "refreshPermissionStatuses"));
        QCOMPARE(statusOf(*integrations, "contacts"), QStringLiteral("granted"));
        QCOMPARE(changed.count(), 1);
        integrations->refreshPermissionStatuses();
        // A refresh that finds the same statuses emits nothing.
        QCOMPARE(changed.count(), 1); // nothing moved
    }

    // Uses the real checker with a predicate that says whether capture is allowed; false maps to
    // notDetermined, never to denied.
    void screenRecordingIsNeverDenied_data()
    {
        QTest::addColumn<bool>("mayCapture");
        QTest::addColumn<QString>("expected");
        QTest::addRow("capture allowed") << true << QStringLiteral("granted");
        QTest::addRow("portal not asked yet") << false << QStringLiteral("notDetermined");
    }

    void screenRecordingIsNeverDenied()
    {
        QFETCH(bool, mayCapture);
        QFETCH(QString, expected);
        auto integrations = makeViewModel(std::make_shared<PermissionsCheckingService>([mayCapture] { return mayCapture; }));
        QCOMPARE(statusOf(*integrations, "screen-recording"), expected);
    }

    void allowingRefreshesTheRows()
    {
        auto integrations = makeViewModel();
        QVERIFY(QMetaObject::invokeMethod(integrations.get(), "requestAccess", Q_ARG(QString, QStringLiteral("reminders"))));
        // The request completes asynchronously, and the rows are read again afterwards, so the
        // granted status appears only after some event loop turns.
        QVERIFY(QTest::qWaitFor([&] { return statusOf(*integrations, "reminders") == QLatin1String("granted"); }));
        // Exactly one request, for the named permission.
        QCOMPARE(m_permissions->requests, QList<SystemPermission>{SystemPermission::reminders});
    }

    void aFailedRequestIsLoggedAndChangesNothing()
    {
        // The scripted request will fail with this message.
        m_permissions->requestFailure = QStringLiteral("Evolution Data Server is not installed.");
        auto integrations = makeViewModel();
        // Whatever the desktop says meanwhile, a failed request does not read the statuses again.
        m_permissions->statuses[SystemPermission::contacts] = PermissionStatus::denied;
        QSignalSpy changed(integrations.get(), &IntegrationsSettingsViewModel::permissionStatusesChanged);
        StdoutCapture output;
        integrations->requestAccess(QStringLiteral("contacts"));
        // The failure is logged asynchronously, so the test waits for the line before comparing.
        QVERIFY(QTest::qWaitFor([&] { return !output.lines().isEmpty(); }));
        // The log uses the row's title, "Contacts", not the permission name.
        QCOMPARE(output.lines(), QStringList{QStringLiteral(
                                     "Error requesting access for Contacts: Evolution Data Server is not installed.")});
        output.restore();
        // Still the value read at creation, although the checker would now answer denied.
        QCOMPARE(statusOf(*integrations, "contacts"), QStringLiteral("notDetermined"));
        QCOMPARE(changed.count(), 0);
    }

    void aRequestOutlivingTheSectionIsHarmless()
    {
        auto integrations = makeViewModel();
        integrations->requestAccess(SystemPermission::contacts);
        integrations.reset();
        // Lets the pending request complete after the view model is gone; the request was still
        // made once.
        QTest::qWait(10);
        QCOMPARE(m_permissions->requests.size(), 1);
    }

    void openSettingsReachesTheChecker()
    {
        auto integrations = makeViewModel();
        QVERIFY(QMetaObject::invokeMethod(integrations.get(), "openSettings", Q_ARG(QString, QStringLiteral("calendars"))));
        // The permission name is turned into its enum value and forwarded unchanged.
        QCOMPARE(m_permissions->settingsOpened, QList<SystemPermission>{SystemPermission::calendars});
    }

    void unknownPermissionNamesAreRefused()
    {
        auto integrations = makeViewModel();
        StdoutCapture output;
        integrations->requestAccess(QStringLiteral("camera"));
        // Matching is case-sensitive, so the title spelling is refused like an unknown name.
        integrations->openSettings(QStringLiteral("Contacts"));
        QCOMPARE(output.lines(), (QStringList{QStringLiteral("Unknown permission: camera"),
                                              QStringLiteral("Unknown permission: Contacts")}));
        output.restore();
        QVERIFY(m_permissions->requests.isEmpty());
        QVERIFY(m_permissions->settingsOpened.isEmpty());
    }

    void disconnectRemovesKeyAndTeam()
    {
        const auto store = makeLinearStore();
        store->saveAPIKey(QStringLiteral("lin_api_secret"));
        // A key and a default team together make the store configured.
        store->saveDefaultTeam(LinearTeam{QStringLiteral("team-1"), QStringLiteral("Engineering"), QStringLiteral("ENG")});
        QVERIFY(store->isConfigured());

        // The third argument builds a connect view model; the section calls it again whenever it
        // needs a fresh one.
        auto integrations = std::make_unique<IntegrationsSettingsViewModel>(m_permissions, makeLinearStore(), [this] {
            return std::make_unique<LinearConnectViewModel>(makeLinearStore(), std::make_shared<LinearConnectionService>());
        });
        QVERIFY(integrations->isLinearConnected());
        // What the connect view showed before this connection: a typed key.
        const QPointer<LinearConnectViewModel> earlier = integrations->linearConnectViewModel();
        QVERIFY(earlier);
        // Typed into the old view model; the new one must not carry it over.
        earlier->setApiKey(QStringLiteral("lin_api_typed_long_ago"));
        QSignalSpy changed(integrations.get(), &IntegrationsSettingsViewModel::isLinearConnectedChanged);
        QSignalSpy renewed(integrations.get(), &IntegrationsSettingsViewModel::linearConnectViewModelChanged);
        QVERIFY(QMetaObject::invokeMethod(integrations.get(), "disconnectLinear"));
        QVERIFY(!integrations->isLinearConnected());
        QCOMPARE(changed.count(), 1);
        // The connect view that comes back starts over with a view model of its own.
        QCOMPARE(renewed.count(), 1);
        QVERIFY(integrations->linearConnectViewModel());
        QVERIFY(integrations->linearConnectViewModel() != earlier.data());
        QCOMPARE(integrations->linearConnectViewModel()->apiKey(), QString());
        QVERIFY(!integrations->linearConnectViewModel()->isChoosingTeam());
        // The old view model need not be gone at once; polling with the event loop running waits
        // for its deletion.
        QTRY_VERIFY(earlier.isNull());
        // Disconnecting removes the keyring entry, the default team and the connected state for
        // any later view model.
        QVERIFY(!m_keychain->readValue(QStringLiteral("linear-api-key")));
        QVERIFY(!makeLinearStore()->defaultTeam());
        QVERIFY(!makeViewModel()->isLinearConnected());
    }

    void halfAConfigurationIsNotConnected()
    {
        // Only the key is saved, no team.
        makeLinearStore()->saveAPIKey(QStringLiteral("lin_api_secret"));
        auto integrations = makeViewModel();
        QVERIFY(!integrations->isLinearConnected());
        // The connect view reports success through the property.
        QVERIFY(integrations->setProperty("isLinearConnected", true));
        QVERIFY(integrations->isLinearConnected());
    }
};

QTEST_MAIN(IntegrationsSettingsTest)
#include "tst_integrationssettings.moc"
