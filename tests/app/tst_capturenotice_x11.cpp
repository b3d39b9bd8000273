// A drag from one monitor into the other, on a private Xvfb split into two monitors and driven by
// xdotool: the capture cannot be taken, and the user learns why twice — a short notice next to the
// pointer where the drag ended, and a desktop notification (to a stand-in notification daemon on
// a private session bus). The notice is rendered light and dark for review:
// <build>/panel-renders/notice-spans-screens-<scheme>.png.
#include "capture/FakePortalSession.h"
#include "capture/XvfbSession.h"
#include "platform/FakeNotificationServer.h"

#include "app/ScreenshotCapturingHandler.h"
#include "capture/ScreenshotCapturingAreaPickerService.h"
#include "capture/ScreenshotCapturingScreenOverlay.h"
#include "capture/ScreenshotCapturingService.h"
#include "platform/capture/X11ScreenGrabber.h"
#include "platform/xdg/FreedesktopNotifier.h"
#include "ui/KaveloAppearance.h"
#include "ui/SurfacePresentationService.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

using namespace kavelo;
using namespace kavelo::test;

namespace {

const QString spansScreensText =
    QStringLiteral("The selection spans more than one screen. Select an area on a single screen.");

// The shortcut is pressed by calling the coordinator; nothing listens to real keys here.
struct PressedByTheTest : GlobalKeyboardShortcutListener
{
    void startListening() override {}
    void stopListening() override {}
    void setShortcutCallback(ShortcutCallback) override {}
};

QScreen *screenNamed(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

QString textOf(QQuickItem *item)
{
    if (item->objectName() == QLatin1String("noticeText"))
        return item->property("text").toString();
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        const QString found = textOf(child);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

} // namespace

class CaptureNoticeTest : public QObject
{
    Q_OBJECT

    PrivateSessionBus m_bus; // before anything touches QtDBus
    std::unique_ptr<FakeNotificationServer> m_daemon;
    std::shared_ptr<X11ScreenGrabber> m_grabber = std::make_shared<X11ScreenGrabber>();
    std::shared_ptr<ScreenshotCapturingAreaPickerService> m_picker;
    std::shared_ptr<SurfacePresentationService> m_presenter;
    std::shared_ptr<ScreenshotCapturingHandler> m_handler;

    bool pickStarted()
    {
        return QTest::qWaitFor([this] {
            if (m_picker->capturingOverlays().size() != 2)
                return false;
            for (const auto &overlay : m_picker->capturingOverlays()) {
                if (!overlay->isExposed())
                    return false;
            }
            return true;
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_bus.isRunning(), qPrintable(m_bus.error()));
        m_daemon = std::make_unique<FakeNotificationServer>();
        QVERIFY(m_daemon->isServing());
        QCOMPARE(QGuiApplication::screens().size(), 2);
        m_picker = std::make_shared<ScreenshotCapturingAreaPickerService>(m_grabber);
        m_presenter = std::make_shared<SurfacePresentationService>(
            SurfacePresentationService::PanelContentFactory{}, 0.6, SurfacePresentationService::PanelHosting::windows);
        m_handler = ScreenshotCapturingHandler::make(
            m_picker, std::make_shared<ScreenshotCapturingService>(m_grabber), m_presenter,
            std::make_shared<PressedByTheTest>(), {},
            std::make_shared<FreedesktopNotifier>(QStringLiteral("Kavelo"), QStringLiteral("app.kavelo.Kavelo")));
        QDir().mkpath(QStringLiteral(KAVELO_BINARY_DIR "/panel-renders"));
    }

    void dragAcrossMonitorsIsExplained_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addRow("light") << false;
        QTest::addRow("dark") << true;
    }

    void dragAcrossMonitorsIsExplained()
    {
        QFETCH(bool, dark);
        KaveloAppearance::instance()->setPinnedDark(dark);
        const qsizetype notified = m_daemon->notifications().size();

        m_handler->handleCaptureShortcut(QString());
        QVERIFY(pickStarted());
        // From the left monitor into the right one, ending at (2300, 700).
        const QPoint end(2300, 700);
        QCOMPARE(xdotool({QStringLiteral("mousemove"), QStringLiteral("1800"), QStringLiteral("500"),
                          QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                          QString::number(end.x()), QString::number(end.y()), QStringLiteral("mouseup"),
                          QStringLiteral("1")}),
                 0);
        QTRY_VERIFY(!m_handler->isCapturingInProgress());
        QVERIFY(m_picker->capturingOverlays().empty());
        QVERIFY(!m_presenter->processingPanel());

        // The notice: on the monitor the drag ended on, just below the pointer, wholly on screen.
        QCOMPARE(m_presenter->captureNotice().value_or(QString()), spansScreensText);
        auto *notice = qobject_cast<QQuickWindow *>(m_presenter->captureNoticePanel());
        QVERIFY(notice);
        QVERIFY(QTest::qWaitForWindowExposed(notice));
        QCOMPARE(textOf(notice->contentItem()), spansScreensText);
        QScreen *right = screenNamed(QStringLiteral("RIGHT"));
        QVERIFY(right->geometry().contains(notice->geometry()));
        QVERIFY2(notice->geometry().top() > end.y() && notice->geometry().top() < end.y() + 60,
                 qPrintable(QStringLiteral("notice at y %1").arg(notice->geometry().top())));
        QVERIFY(qAbs(notice->geometry().center().x() - end.x()) <= 1);
        // Two short lines at most, and it leaves the keyboard where it was.
        QVERIFY(notice->height() < 80);
        QVERIFY(notice->flags() & Qt::WindowDoesNotAcceptFocus);
        QTest::qWait(100);
        notice->grabWindow().save(QStringLiteral(KAVELO_BINARY_DIR "/panel-renders/notice-spans-screens-%1.png")
                                      .arg(dark ? u"dark" : u"light"));

        // The desktop keeps the same words for whoever looked away.
        QTRY_COMPARE(m_daemon->notifications().size(), notified + 1);
        QCOMPARE(m_daemon->notifications().constLast().summary, QStringLiteral("Screenshot capture failed"));
        QCOMPARE(m_daemon->notifications().constLast().body, spansScreensText);

        // The next capture takes the notice away before its overlays open; Esc ends that pick.
        m_handler->handleCaptureShortcut(QString());
        QVERIFY(pickStarted());
        QVERIFY(!m_presenter->captureNoticePanel());
        QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
        QTRY_VERIFY(!m_handler->isCapturingInProgress());
        QVERIFY(!m_presenter->captureNotice());
        KaveloAppearance::instance()->setPinnedDark(std::nullopt);
    }

    void noticeGoesByItself()
    {
        m_presenter->presentCaptureNotice(spansScreensText);
        QVERIFY(m_presenter->captureNoticePanel());
        QTRY_VERIFY_WITH_TIMEOUT(!m_presenter->captureNoticePanel(), 10000);
        QVERIFY(!m_presenter->captureNotice());
    }
};

KAVELO_XVFB_TEST_MAIN(CaptureNoticeTest, kavelo::test::XvfbSession::Layout::twoMonitors)
#include "tst_capturenotice_x11.moc"
