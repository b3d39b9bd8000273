// The Wayland capture paths against a fake xdg-desktop-portal on a private session bus: the
// Screenshot portal's answers (an image of the whole desktop, cropped here at the screen's device
// pixel ratio; cancel; refusal; silence), the screen-recording permission it implies, and the
// GlobalShortcuts portal (bind, activation, refusal, absence).
#include "capture/CaptureTestSupport.h"
#include "capture/FakePortalSession.h"
#include "capture/GlobalHotKeyFacility.h"
#include "capture/PatternWindow.h"
#include "capture/ScreenshotCapturingService.h"
#include "capture/XvfbSession.h"
#include "integrations/PermissionsCheckingService.h"
#include "platform/Geometry.h"
#include "platform/capture/PortalHotKeyGrabber.h"
#include "platform/capture/PortalScreenGrabber.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kavelo;
using namespace kavelo::test;
using namespace std::chrono_literals;

namespace {

// The selection `qtRect` (points, Qt's top-left space) on the primary screen.
ScreenshotSelectionArea selection(const QRectF &qtRect)
{
    return {Geometry::toGlobalRect(qtRect), QGuiApplication::primaryScreen()};
}

QString requestPrefix()
{
    QString sender = QDBusConnection::sessionBus().baseService().mid(1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/").arg(sender);
}

const QString kUnavailableLine = QStringLiteral(
    "Global shortcut Super+Shift+S is unavailable: %1. Record another one in Kavelo's settings, or "
    "bind `kavelo capture` in the desktop's keyboard settings.");

} // namespace

class PortalCaptureTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_desktopFile; // what the fake portal hands over: the whole desktop in device pixels
    QImage m_desktop;

private Q_SLOTS:
    void initTestCase()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        QCOMPARE(screen->devicePixelRatio(), 2.0);
        m_desktop = PatternWindow::patternImage(screen->virtualGeometry().size() * 2);
        m_desktopFile = m_dir.filePath(QStringLiteral("desktop.png"));
        QVERIFY(m_desktop.save(m_desktopFile));
    }

    void screenshotAnswers_data()
    {
        QTest::addColumn<QStringList>("portalFlags");
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("captured");
        QTest::addColumn<int>("errorCase"); // -1: none
        QTest::addColumn<QString>("otherError");

        const int none = -1;
        QTest::addRow("success") << QStringList() << QStringLiteral("success") << true << none << QString();
        QTest::addRow("answer before the call returns")
            << QStringList() << QStringLiteral("early") << true << none << QString();
        QTest::addRow("cancelled in the desktop's dialog")
            << QStringList() << QStringLiteral("cancel") << false
            << int(ScreenshotCapturingError::Case::capturingCancelled) << QString();
        QTest::addRow("refused") << QStringList() << QStringLiteral("fail") << false << none
                                 << QStringLiteral("The Screenshot portal refused the screenshot (the desktop may "
                                                   "not allow Kavelo to take screenshots).");
        QTest::addRow("success without an image")
            << QStringList() << QStringLiteral("nouri") << false << none
            << QStringLiteral("The Screenshot portal returned no image file.");
        QTest::addRow("no Screenshot portal")
            << QStringList{QStringLiteral("--no-screenshot")} << QStringLiteral("success") << false << none
            << QStringLiteral("The desktop offers no Screenshot portal.");
    }

    void screenshotAnswers()
    {
        QFETCH(QStringList, portalFlags);
        QFETCH(QString, script);
        QFETCH(bool, captured);
        QFETCH(int, errorCase);
        QFETCH(QString, otherError);

        FakePortalProcess portal(portalFlags);
        QVERIFY(portal.isReady());
        QVERIFY(portal.command(QStringLiteral("screenshot %1 %2").arg(script, m_desktopFile)));
        auto grabber = std::make_shared<PortalScreenGrabber>();
        ScreenshotCapturingService capturer(grabber);
        PermissionsCheckingService permissions([grabber] { return grabber->hasCapturedOnce(); });
        QCOMPARE(permissions.status(SystemPermission::screenRecording), PermissionStatus::notDetermined);

        // Points (30.5, 40) 100x50 on a screen at ratio 2: device pixels (61, 80) 200x100.
        const CaptureOutcome outcome = runCapture(capturer, selection(QRectF(30.5, 40, 100, 50)));
        if (!portalFlags.contains(QStringLiteral("--no-screenshot"))) {
            // Non-interactive and on the request path the caller predicts from its token.
            const QString call = portal.waitForEvent(QStringLiteral("screenshot "));
            QVERIFY2(call.startsWith(QStringLiteral("screenshot ") + requestPrefix() + QStringLiteral("kavelo_request_")),
                     qPrintable(call));
            QVERIFY2(call.endsWith(QStringLiteral(" interactive=false modal=false")), qPrintable(call));
        }
        QCOMPARE(outcome.otherError, otherError);
        QCOMPARE(outcome.error.has_value() ? int(*outcome.error) : -1, errorCase);
        QCOMPARE(!outcome.image.isNull(), captured);
        QCOMPARE(grabber->hasCapturedOnce(), captured);
        QCOMPARE(permissions.status(SystemPermission::screenRecording),
                 captured ? PermissionStatus::granted : PermissionStatus::notDetermined);
        if (captured) {
            QCOMPARE(outcome.image.size(), QSize(200, 100));
            QCOMPARE(outcome.image.devicePixelRatio(), 2.0);
            QImage expected = m_desktop.copy(61, 80, 200, 100).convertToFormat(QImage::Format_RGB32);
            expected.setDevicePixelRatio(2);
            QCOMPARE(outcome.image.convertToFormat(QImage::Format_RGB32), expected);
            // The portal's full-desktop file does not stay behind.
            const QString file = portal.waitForEvent(QStringLiteral("screenshot-file ")).section(u' ', 1);
            QVERIFY(!file.isEmpty());
            QVERIFY(!QFile::exists(file));
        }
    }

    // Onboarding's "Allow screen recording" puts the desktop's question through the portal now.
    void requestingScreenRecordingAsksThePortal_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("error");
        QTest::addRow("allowed") << QStringLiteral("success") << true << QString();
        QTest::addRow("refused") << QStringLiteral("fail") << false
                                 << QStringLiteral("The Screenshot portal refused the screenshot (the desktop may "
                                                   "not allow Kavelo to take screenshots).");
        QTest::addRow("dialog dismissed") << QStringLiteral("cancel") << false
                                          << QStringLiteral("Screenshot selection was cancelled.");
    }

    void requestingScreenRecordingAsksThePortal()
    {
        QFETCH(QString, script);
        QFETCH(bool, granted);
        QFETCH(QString, error);

        FakePortalProcess portal;
        QVERIFY(portal.isReady());
        QVERIFY(portal.command(QStringLiteral("screenshot %1 %2").arg(script, m_desktopFile)));
        auto grabber = std::make_shared<PortalScreenGrabber>();
        PermissionsCheckingService permissions([grabber] { return grabber->mayCaptureWithoutPrompt(); },
                                               [grabber] { return grabber->requestPermission(); });
        QCOMPARE(permissions.status(SystemPermission::screenRecording), PermissionStatus::notDetermined);

        const auto asked = runTask(permissions.requestAccess(SystemPermission::screenRecording), 10'000);
        QVERIFY(asked.finished);
        const auto *refusal = asked.errorAs<Error>();
        QVERIFY(refusal || !asked.error);
        const QString failure = refusal ? refusal->description() : QString();
        QVERIFY(!portal.waitForEvent(QStringLiteral("screenshot ")).isEmpty());
        QCOMPARE(failure, error);
        QCOMPARE(permissions.status(SystemPermission::screenRecording),
                 granted ? PermissionStatus::granted : PermissionStatus::notDetermined);
    }

    // GNOME keeps its answer in the portals' permission store (the real xdg-permission-store,
    // started by the bus): a grant given before a restart holds for the next process without a
    // capture or a question; a Deny, another application's grant or nothing stored do not.
    void rememberedAnswerHoldsAfterARestart_data()
    {
        QTest::addColumn<QString>("application");
        QTest::addColumn<QStringList>("stored"); // empty: the entry is deleted
        QTest::addColumn<bool>("granted");
        QTest::addRow("allowed") << QString() << QStringList{QStringLiteral("yes")} << true;
        QTest::addRow("denied") << QString() << QStringList{QStringLiteral("no")} << false;
        QTest::addRow("nothing stored") << QString() << QStringList() << false;
        QTest::addRow("a sandboxed app allowed") << QStringLiteral("org.example.Other")
                                                 << QStringList{QStringLiteral("yes")} << false;
    }

    void rememberedAnswerHoldsAfterARestart()
    {
        QFETCH(QString, application);
        QFETCH(QStringList, stored);
        QFETCH(bool, granted);

        const QString table = QStringLiteral("screenshot");
        auto store = [](const QString &method, const QVariantList &arguments) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
                QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), method);
            call.setArguments(arguments);
            return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
        };
        // Start from an empty entry; deleting what is not there is an error worth ignoring.
        for (const QString &app : {QString(), QStringLiteral("org.example.Other")})
            store(QStringLiteral("DeletePermission"), {table, table, app});
        if (!stored.isEmpty()) {
            const QDBusMessage set = store(QStringLiteral("SetPermission"), {table, true, table, application, stored});
            QVERIFY2(set.type() == QDBusMessage::ReplyMessage, qPrintable(set.errorMessage()));
        }

        // A fresh grabber is the application after a restart: it has captured nothing yet.
        auto grabber = std::make_shared<PortalScreenGrabber>();
        PermissionsCheckingService permissions([grabber] { return grabber->mayCaptureWithoutPrompt(); });
        QCOMPARE(permissions.status(SystemPermission::screenRecording),
                 granted ? PermissionStatus::granted : PermissionStatus::notDetermined);
    }

    void imageOfAnotherSizeIsRefused()
    {
        // A portal image that does not show the desktop at the size Qt knows would crop the wrong
        // area, or pad it with nothing.
        const QString small = m_dir.filePath(QStringLiteral("small.png"));
        QVERIFY(m_desktop.copy(0, 0, m_desktop.width(), 60).save(small));
        FakePortalProcess portal;
        QVERIFY(portal.isReady());
        QVERIFY(portal.command(QStringLiteral("screenshot success ") + small));
        ScreenshotCapturingService capturer(std::make_shared<PortalScreenGrabber>());
        const CaptureOutcome outcome = runCapture(capturer, selection(QRectF(10, 10, 100, 50)));
        QCOMPARE(outcome.otherError, QStringLiteral("The Screenshot portal's image (800x60 pixels) does not show the "
                                                    "desktop (400x400 points)."));
        QVERIFY(outcome.image.isNull());
    }

    void silentPortalEndsTheCaptureAndTheNextOneWorks()
    {
        FakePortalProcess portal;
        QVERIFY(portal.isReady());
        QVERIFY(portal.command(QStringLiteral("screenshot silent")));
        auto grabber = std::make_shared<PortalScreenGrabber>(400ms);
        ScreenshotCapturingService capturer(grabber);

        const CaptureOutcome unanswered = runCapture(capturer, selection(QRectF(0, 0, 50, 50)));
        QCOMPARE(unanswered.otherError, QStringLiteral("The Screenshot portal did not answer in time."));
        // The request is withdrawn, so a dialog the desktop still shows cannot answer later.
        const QString handle = portal.waitForEvent(QStringLiteral("screenshot ")).section(u' ', 1, 1);
        QCOMPARE(portal.waitForEvent(QStringLiteral("request-closed ")), QStringLiteral("request-closed ") + handle);

        QVERIFY(portal.command(QStringLiteral("screenshot success ") + m_desktopFile));
        const CaptureOutcome next = runCapture(capturer, selection(QRectF(0, 0, 50, 50)));
        QCOMPARE(next.otherError, QString());
        QCOMPARE(next.image.size(), QSize(100, 100));
        QVERIFY(grabber->hasCapturedOnce());
    }

    void hotKeyThroughGlobalShortcuts()
    {
        FakePortalProcess portal;
        QVERIFY(portal.isReady());
        GlobalHotKeyFacility facility(std::make_shared<PortalHotKeyGrabber>(),
                                      m_dir.filePath(QStringLiteral("bound.ini")));
        QSignalSpy succeeded(&facility, &GlobalHotKeyFacility::grabSucceeded);
        int presses = 0;
        facility.registerHandler(GlobalHotKeyFacility::captureScreenshotName(), [&presses] { ++presses; });
        QTRY_VERIFY_WITH_TIMEOUT(!succeeded.isEmpty(), 5000);

        const QString session = portal.waitForEvent(QStringLiteral("create-session ")).section(u' ', 1);
        QVERIFY(session.startsWith(QStringLiteral("/org/freedesktop/portal/desktop/session/")));
        QCOMPARE(portal.waitForEvent(QStringLiteral("bind ")),
                 QStringLiteral("bind %1 captureScreenshot SHIFT+LOGO+s").arg(session));

        QVERIFY(portal.command(QStringLiteral("activate captureScreenshot")));
        QTRY_COMPARE(presses, 1);
        // Deactivated (the key's release) is not a second press.
        QTest::qWait(200);
        QCOMPARE(presses, 1);

        // A new trigger chosen in the desktop's settings changes nothing here: presses still come.
        QVERIFY(portal.command(QStringLiteral("change captureScreenshot CTRL+ALT+k")));
        QVERIFY(portal.command(QStringLiteral("activate captureScreenshot")));
        QTRY_COMPARE(presses, 2);

        // Recording a shortcut suspends the hot key: the session is closed, nothing is delivered.
        facility.disable({GlobalHotKeyFacility::captureScreenshotName()});
        QCOMPARE(portal.waitForEvent(QStringLiteral("session-closed ")), QStringLiteral("session-closed ") + session);
        QString answer;
        QVERIFY(!portal.command(QStringLiteral("activate captureScreenshot"), &answer));
        facility.enable({GlobalHotKeyFacility::captureScreenshotName()});
        QTRY_VERIFY_WITH_TIMEOUT(succeeded.size() == 2, 5000);
        // Under the same token as before: a desktop that names the registration after the token
        // (Plasma) keeps the key with it.
        const QString second = portal.waitForEvent(QStringLiteral("create-session ")).section(u' ', 1);
        QCOMPARE(second, session);
        QVERIFY(session.endsWith(u'/' + PortalHotKeyGrabber::sessionToken()));
        QVERIFY(portal.command(QStringLiteral("activate captureScreenshot")));
        QTRY_COMPARE(presses, 3);
    }

    void hotKeyOnPlasma()
    {
        // Plasma registers only what CreateSession names, and its BindShortcuts would open the
        // settings page instead: the key must work without it, also after a restart.
        FakePortalProcess portal({QStringLiteral("--plasma")});
        QVERIFY(portal.isReady());
        int presses = 0;
        for (int launch = 1; launch <= 2; ++launch) {
            GlobalHotKeyFacility facility(std::make_shared<PortalHotKeyGrabber>(),
                                          m_dir.filePath(QStringLiteral("plasma.ini")));
            QSignalSpy succeeded(&facility, &GlobalHotKeyFacility::grabSucceeded);
            facility.registerHandler(GlobalHotKeyFacility::captureScreenshotName(), [&presses] { ++presses; });
            QTRY_VERIFY_WITH_TIMEOUT(!succeeded.isEmpty(), 5000);
            const QString session = portal.waitForEvent(QStringLiteral("create-session ")).section(u' ', 1);
            QCOMPARE(portal.waitForEvent(QStringLiteral("register ")),
                     QStringLiteral("register %1 captureScreenshot SHIFT+LOGO+s").arg(session));
            QVERIFY(!portal.waitForEvent(QStringLiteral("list ")).isEmpty());
            QVERIFY(portal.command(QStringLiteral("activate captureScreenshot")));
            QTRY_COMPARE(presses, launch);
            QVERIFY(!facility.needsDesktopBinding());
        }
        QCOMPARE(portal.events().filter(QStringLiteral("bind-ignored")), QStringList());
    }

    void hotKeyRefusals_data()
    {
        QTest::addColumn<QStringList>("portalFlags");
        QTest::addColumn<QString>("bindScript");
        QTest::addColumn<QString>("problem"); // the whole line
        QTest::addRow("no GlobalShortcuts portal")
            << QStringList{QStringLiteral("--no-global-shortcuts")} << QStringLiteral("success")
            << QStringLiteral("Global shortcut Super+Shift+S is unavailable: the desktop offers no GlobalShortcuts "
                              "portal. This desktop does not let applications set a global shortcut. Bind the "
                              "command kavelo capture to Super+Shift+S in the desktop's keyboard settings.");
        QTest::addRow("dialog dismissed") << QStringList() << QStringLiteral("cancel")
                                          << kUnavailableLine.arg(QStringLiteral("the GlobalShortcuts portal refused the shortcut"));
        QTest::addRow("refused") << QStringList() << QStringLiteral("fail")
                                 << kUnavailableLine.arg(QStringLiteral("the GlobalShortcuts portal refused the shortcut"));
    }

    void hotKeyRefusals()
    {
        QFETCH(QStringList, portalFlags);
        QFETCH(QString, bindScript);
        QFETCH(QString, problem);

        auto portal = std::make_unique<FakePortalProcess>(portalFlags);
        QVERIFY(portal->isReady());
        QVERIFY(portal->command(QStringLiteral("bind ") + bindScript));
        GlobalHotKeyFacility facility(std::make_shared<PortalHotKeyGrabber>(),
                                      m_dir.filePath(QStringLiteral("refused.ini")));
        QSignalSpy failed(&facility, &GlobalHotKeyFacility::grabFailed);
        int presses = 0;
        facility.registerHandler(GlobalHotKeyFacility::captureScreenshotName(), [&presses] { ++presses; });
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 5000);
        QCOMPARE(failed.constFirst().at(1).toString(), problem);
        // Only where the desktop has no global shortcuts at all is the recorder pointless.
        QCOMPARE(facility.needsDesktopBinding(), !portalFlags.isEmpty());
        QVERIFY(!facility.isGrabbed(GlobalHotKeyFacility::captureScreenshotName()));
        if (!portalFlags.isEmpty())
            return;
        // The refused session is not left open on the desktop.
        const QString session = portal->waitForEvent(QStringLiteral("create-session ")).section(u' ', 1);
        QCOMPARE(portal->waitForEvent(QStringLiteral("session-closed ")), QStringLiteral("session-closed ") + session);

        // Asked again (a shortcut recorded, the settings reopened), the portal may now agree.
        QVERIFY(portal->command(QStringLiteral("bind success")));
        QSignalSpy succeeded(&facility, &GlobalHotKeyFacility::grabSucceeded);
        facility.disable({GlobalHotKeyFacility::captureScreenshotName()});
        facility.enable({GlobalHotKeyFacility::captureScreenshotName()});
        QTRY_VERIFY_WITH_TIMEOUT(!succeeded.isEmpty(), 5000);
        QVERIFY(portal->command(QStringLiteral("activate captureScreenshot")));
        QTRY_COMPARE(presses, 1);
    }
};

int main(int argc, char **argv)
{
    isolateUserFolders();
    qunsetenv("XDG_CURRENT_DESKTOP"); // the guide texts name no particular desktop
    PrivateSessionBus bus;
    if (!bus.isRunning()) {
        qWarning("no private session bus: %s", qPrintable(bus.error()));
        return 1;
    }
    // One screen at twice the density: the portal's image is in device pixels, selections in points.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    QGuiApplication app(argc, argv);
    PortalCaptureTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portal_capture.moc"
