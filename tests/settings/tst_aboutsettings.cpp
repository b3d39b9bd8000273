// The About section: the device identifier from the real keyring and a loopback backend, copied
// through the real clipboard service; links and the update check.
#include "ai/FixtureBackend.h"
#include "api/DeviceConnectionService.h"
#include "integrations/ClipboardCopyingService.h"
#include "integrations/KeychainStorageService.h"
#include "support/FixtureHttpServer.h"
#include "support/RecordingShellServices.h"
#include "support/StdoutCapture.h"
#include "ui/settings/AboutSettingsViewModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace kavelo;
using namespace kavelo::test;

namespace {

// Keychain entry that holds the device token; cleanup deletes it after every test.
const QString tokenKey = QStringLiteral("pebvti-ydrpvh-jpgkl");

} // namespace

class AboutSettingsTest : public QObject
{
    Q_OBJECT

private:
    FixtureBackend m_backend;
    // Refuses registrations: the identifier cannot be had.
    FixtureHttpServer m_failingBackend;
    // Recreated for each test under a service name built from the process id and a counter, so no
    // test sees a token stored by another.
    std::shared_ptr<KeychainStorageService> m_keychain;
    std::shared_ptr<CountingUpdater> m_updater;
    int m_serviceCounter = 0;

    // Every view model reports version 0.1.0, uses a fixed hardware id of "hw", and copies through
    // the real system clipboard.
    std::unique_ptr<AboutSettingsViewModel> makeViewModel(const QString &backendURL)
    {
        return std::make_unique<AboutSettingsViewModel>(
            QStringLiteral("0.1.0"), m_updater,
            std::make_shared<DeviceConnectionService>(tokenKey, m_keychain, backendURL, [] { return QStringLiteral("hw"); }),
            std::make_shared<ClipboardCopyingService>());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_backend.start());
        QVERIFY(m_failingBackend.start());
        // Every request gets a 500, so registration always fails.
        m_failingBackend.setHandler([](const FixtureHttpServer::Request &) {
            return FixtureHttpServer::Response::json(500, "{\"error\":\"down\"}");
        });
    }

    void init()
    {
        m_keychain = std::make_shared<KeychainStorageService>(
            QStringLiteral("app.kavelo.tests.about.%1.%2").arg(QCoreApplication::applicationPid()).arg(++m_serviceCounter));
        m_backend.reset();
        m_updater = std::make_shared<CountingUpdater>();
    }
    void cleanup() { m_keychain->deleteValue(tokenKey); }

    void storedTokenGivesTheIdentifier()
    {
        // The identifier is the part of the stored token before its first dot, so an existing
        // token gives dev42 without any registration.
        m_keychain->saveValue(QStringLiteral("dev42.secret-part"), tokenKey);
        auto about = makeViewModel(m_backend.baseUrl());
        QVERIFY(QTest::qWaitFor([&] { return !about->isLoadingDeviceId(); }));
        QCOMPARE(about->property("deviceId").toString(), QStringLiteral("dev42"));
        QCOMPARE(m_backend.registrations(), 0);

        // Calling by name checks that copyDeviceId is invokable from QML, not only from C++.
        QVERIFY(QMetaObject::invokeMethod(about.get(), "copyDeviceId"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("dev42"));
    }

    void aNewDeviceRegistersFirst()
    {
        // With no stored token, loading the identifier registers exactly once and takes dev1 from
        // the backend's token.
        auto about = makeViewModel(m_backend.baseUrl());
        QVERIFY(QTest::qWaitFor([&] { return !about->isLoadingDeviceId(); }));
        QCOMPARE(m_backend.registrations(), 1);
        QCOMPARE(about->deviceId(), QStringLiteral("dev1"));
    }

    void anUnavailableIdentifierStaysEmpty()
    {
        // The clipboard starts with other text, so finding it empty at the end shows that copying
        // an empty identifier still replaced the old contents.
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        StdoutCapture output;
        auto about = makeViewModel(m_failingBackend.baseUrl().toString());
        QVERIFY(QTest::qWaitFor([&] { return !about->isLoadingDeviceId(); }));
        // The failed load must print exactly one line on standard output, with the error prefix.
        const QStringList lines = output.lines();
        output.restore();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("Error loading device ID: ")), qPrintable(lines.first()));
        QVERIFY(about->deviceId().isEmpty());

        about->copyDeviceId();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    }

    // The answer is delayed 100 ms and the view model is destroyed before it arrives; the
    // registration must still finish and store its token, and the late answer must not touch the
    // destroyed section.
    void aSectionGoneBeforeTheAnswerIsHarmless()
    {
        FixtureHttpServer slow;
        QVERIFY(slow.start());
        slow.setHandler([](const FixtureHttpServer::Request &) {
            FixtureHttpServer::Response response = FixtureHttpServer::Response::json(200, "{\"deviceToken\":\"dev7.x\"}");
            response.delayMilliseconds = 100;
            return response;
        });
        auto about = makeViewModel(slow.baseUrl().toString());
        about.reset();
        QTest::qWait(300);
        QVERIFY(QTest::qWaitFor([&] { return m_keychain->readValue(tokenKey).has_value(); }));
    }

    void versionLinksAndUpdates()
    {
        m_keychain->saveValue(QStringLiteral("dev1.x"), tokenKey);
        auto about = makeViewModel(m_backend.baseUrl());
        QCOMPARE(about->property("currentApplicationVersion").toString(), QStringLiteral("0.1.0"));
        QCOMPARE(about->property("versionText").toString(), QStringLiteral("Version 0.1.0"));

        const QVariantList links = about->property("links").toList();
        QStringList titles;
        for (const QVariant &link : links) {
            titles << link.toMap().value(QStringLiteral("title")).toString();
            const QUrl url(link.toMap().value(QStringLiteral("urlPath")).toString());
            // Every link must open over https or as a mailto address.
            QVERIFY2(url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("mailto"),
                     qPrintable(url.toString()));
        }
        QCOMPARE(titles, (QStringList{QStringLiteral("Website"), QStringLiteral("Join our Discord"),
                                      QStringLiteral("Privacy policy"), QStringLiteral("Terms and conditions"),
                                      QStringLiteral("Contact support")}));

        // Each check request reaches the updater once.
        QVERIFY(QMetaObject::invokeMethod(about.get(), "checkForUpdates"));
        QCOMPARE(m_updater->checks, 1);
    }
};

QTEST_MAIN(AboutSettingsTest)
#include "tst_aboutsettings.moc"
