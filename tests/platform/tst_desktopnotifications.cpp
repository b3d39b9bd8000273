// Desktop notifications over a real session bus (a private dbus-daemon) to a stand-in
// notification daemon speaking org.freedesktop.Notifications.
#include "capture/FakePortalSession.h"
#include "platform/FakeNotificationServer.h"
#include "platform/xdg/FreedesktopNotifier.h"
#include "support/StdoutCapture.h"

#include <QElapsedTimer>
#include <QTest>

using namespace kavelo;

class TestDesktopNotifications : public QObject
{
    Q_OBJECT

    test::PrivateSessionBus m_bus; // before anything touches QtDBus

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_bus.isRunning(), qPrintable(m_bus.error())); }

    void messageReachesTheDaemon()
    {
        test::FakeNotificationServer server;
        QVERIFY(server.isServing());
        // Both arguments are expected to reappear in the call: the first as the app name, the
        // second as icon and desktop-entry hint.
        FreedesktopNotifier notifier(QStringLiteral("Kavelo"), QStringLiteral("app.kavelo.Kavelo"));

        test::StdoutCapture output;
        notifier.notify(QStringLiteral("Screenshot capture failed"), QStringLiteral("Captured screenshot data is invalid."));
        // QTRY spins the event loop while the call crosses the bus to the server's slot.
        QTRY_COMPARE(server.notifications().size(), 1);
        const auto &sent = server.notifications().first();
        QCOMPARE(sent.appName, QStringLiteral("Kavelo"));
        // 0 asks for a new notification rather than replacing one.
        QCOMPARE(sent.replacesId, 0u);
        QCOMPARE(sent.appIcon, QStringLiteral("app.kavelo.Kavelo"));
        QCOMPARE(sent.summary, QStringLiteral("Screenshot capture failed"));
        QCOMPARE(sent.body, QStringLiteral("Captured screenshot data is invalid."));
        QVERIFY(sent.actions.isEmpty());
        QCOMPARE(sent.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("app.kavelo.Kavelo"));
        // The notification protocol types urgency as a byte; a server ignores it as anything else.
        QCOMPARE(sent.hints.value(QStringLiteral("urgency")).metaType(), QMetaType::fromType<uchar>());
        QCOMPARE(sent.hints.value(QStringLiteral("urgency")).value<uchar>(), uchar(1));
        // -1 leaves the expiry to the server's default.
        QCOMPARE(sent.expireTimeout, -1);
        // A successful send logs nothing.
        QCOMPARE(output.lines(), QStringList());
    }

    void missingDaemonIsOneLogLineAndNoWait()
    {
        // No server object exists yet, so nothing owns the notification service on the bus.
        FreedesktopNotifier notifier(QStringLiteral("Kavelo"), QStringLiteral("app.kavelo.Kavelo"));
        test::StdoutCapture output;
        QElapsedTimer clock;
        clock.start();
        notifier.notify(QStringLiteral("first"), QStringLiteral("body"));
        notifier.notify(QStringLiteral("second"), QStringLiteral("body"));
        // Both calls must return within 500 ms although neither can be delivered.
        QVERIFY(clock.elapsed() < 500); // the caller never waits for the bus
        // Two failures give one line: unavailability is reported once.
        QTRY_COMPARE(output.lines().size(), 1);
        QVERIFY2(output.lines().first().startsWith(QStringLiteral("Desktop notifications are unavailable: ")),
                 qPrintable(output.lines().first()));
        // A third failure after the log line still adds nothing.
        notifier.notify(QStringLiteral("third"), QStringLiteral("body"));
        QTest::qWait(200);
        QCOMPARE(output.lines().size(), 1);

        // A daemon that starts after the application still gets later messages.
        test::FakeNotificationServer server;
        QVERIFY(server.isServing());
        // The same notifier is reused after its failures, so nothing in it may stay stuck on them.
        notifier.notify(QStringLiteral("fourth"), QStringLiteral("body"));
        QTRY_COMPARE(server.notifications().size(), 1);
        QCOMPARE(server.notifications().first().summary, QStringLiteral("fourth"));
        // Success after earlier failures logs nothing new either.
        QCOMPARE(output.lines().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifications)
#include "tst_desktopnotifications.moc"
