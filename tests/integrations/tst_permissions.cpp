// Permission status on the test session: Evolution Data Server is activatable on the private bus,
// so the three store permissions read as granted (the bare-bus case lives in
// tst_contacts_withouteds); screen capture follows the platform or the capture backend's probe.
#include "integrations/PermissionsCheckingService.h"
#include "support/TaskRunner.h"

#include <QGuiApplication>
#include <QTest>

using namespace kavelo;

class PermissionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storesAnswerOnTheSessionBus()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
                 "run under scripts/with-test-env");
        PermissionsCheckingService permissions;
        for (SystemPermission permission :
             {SystemPermission::contacts, SystemPermission::calendars, SystemPermission::reminders}) {
            QCOMPARE(permissions.status(permission), PermissionStatus::granted);
            const auto request = test::runTask(permissions.requestAccess(permission));
            QVERIFY(request.finished);
            QVERIFY(!request.error);
            QCOMPARE(permissions.status(permission), PermissionStatus::granted);
        }
    }

    void screenRecording_data()
    {
        QTest::addColumn<int>("probe"); // -1: none (platform decides), 0: no, 1: yes
        QTest::addColumn<PermissionStatus>("expected");
        // This test runs on the offscreen platform, not X11.
        QTest::addRow("not X11, no probe") << -1 << PermissionStatus::notDetermined;
        QTest::addRow("portal before a capture") << 0 << PermissionStatus::notDetermined;
        QTest::addRow("after a capture") << 1 << PermissionStatus::granted;
    }

    void screenRecording()
    {
        QFETCH(int, probe);
        QFETCH(PermissionStatus, expected);
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        PermissionsCheckingService permissions(
            probe < 0 ? std::function<bool()>() : [probe] { return probe == 1; });
        QCOMPARE(permissions.status(SystemPermission::screenRecording), expected);
        const auto request = test::runTask(permissions.requestAccess(SystemPermission::screenRecording));
        QVERIFY(request.finished); // completes at once, nothing to ask
        QVERIFY(!request.error);
        permissions.openSettings(SystemPermission::screenRecording); // nothing to open; no effect
    }
};

QTEST_MAIN(PermissionsTest)
#include "tst_permissions.moc"
