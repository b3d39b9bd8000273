/*
 * Drives ScreenshotCapturingHandler through scripted collaborators: a picker and a capturer that
 * wait briefly and then return or throw as their Script field says, a presenter and a notifier
 * that record what they are asked to do, and a listener whose press() calls the shortcut callback
 * the handler registered. Road builds these and hands them to ScreenshotCapturingHandler::make, so
 * every test starts with the handler already listening. Each press runs pick, then capture, then
 * presentation or a failure notice, and the tests check the outcome for each script, that presses
 * during a capture are dropped, that an open panel is cleared before picking starts, and that the
 * handler is not kept alive by the listener.
 */
#include "app/ScreenshotCapturingHandler.h"
#include "core/AppNotifications.h"
#include "core/ScreenshotCapturingError.h"
#include "support/StdoutCapture.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace kavelo;
using namespace std::chrono_literals;

namespace {

// What a scripted collaborator does when asked: answer, or fail with one of these.
enum class Script { succeed, cancel, invalidSelection, spansScreens, permissionDenied, platformError };

// Succeed returns normally; four scripts throw a ScreenshotCapturingError case, and platformError
// throws a plain Error, whose message the "platform failure" row expects to reach the user word
// for word.
void failAs(Script script)
{
    switch (script) {
    case Script::succeed:
        return;
    case Script::cancel:
        throw ScreenshotCapturingError(ScreenshotCapturingError::Case::capturingCancelled);
    case Script::invalidSelection:
        throw ScreenshotCapturingError(ScreenshotCapturingError::Case::invalidSelection);
    case Script::spansScreens:
        throw ScreenshotCapturingError(ScreenshotCapturingError::Case::selectionSpansScreens);
    case Script::permissionDenied:
        throw ScreenshotCapturingError(ScreenshotCapturingError::Case::permissionDenied);
    case Script::platformError:
        throw Error(QStringLiteral("The display server refused the grab."));
    }
}

// calls counts how often picking began, and called restarts at each call so a test can measure how
// long after the panel was dismissed the overlay began.
struct ScriptedPicker : ScreenshotAreaPicker
{
    Script script = Script::succeed;
    int calls = 0;
    QElapsedTimer called;
    QCoro::Task<ScreenshotSelectionArea> pickScreenshotArea() override
    {
        ++calls;
        called.start();
        // The timer lives in the coroutine frame, so it survives the co_await; the 30 ms wait
        // gives later presses time to arrive mid-capture.
        QTimer timer;
        timer.start(30ms); // the user drags for a while
        co_await timer;
        failAs(script);
        // The fixed 10,20 300x200 rectangle is what outcomes expects as screenshotArea and as the
        // image size.
        co_return ScreenshotSelectionArea{QRectF(10, 20, 300, 200), nullptr};
    }
};

struct ScriptedCapturer : ScreenshotCapturer
{
    Script script = Script::succeed;
    QCoro::Task<QImage> captureArea(ScreenshotSelectionArea area) override
    {
        co_await QCoro::sleepFor(5ms);
        failAs(script);
        // The image takes its size from the selection, so the 300x200 area yields a 300x200
        // picture.
        QImage image(area.globalAreaRect.size().toSize(), QImage::Format_RGB32);
        image.fill(Qt::cyan);
        co_return image;
    }
};

// Each call is logged by name in order, the last processing context is kept, and processingPanel
// returns the panel only while panelOpen is true; dismissAllSurfaces clears that flag and restarts
// the dismissed timer.
struct RecordingPresenter : SurfacePresenter
{
    QStringList calls;
    std::optional<ScreenshotProcessingContext> context;
    QObject panel;
    bool panelOpen = false;
    QElapsedTimer dismissed;
    void dismissAllSurfaces() override
    {
        calls << QStringLiteral("dismiss");
        panelOpen = false;
        dismissed.start();
    }
    void presentProcessingPanel(const ScreenshotProcessingContext &c) override
    {
        calls << QStringLiteral("present");
        context = c;
    }
    // const_cast is needed because the method is const but returns a non-const pointer to the
    // member panel.
    QObject *processingPanel() const override { return panelOpen ? const_cast<QObject *>(&panel) : nullptr; }
    QObject *processingContent() const override { return nullptr; }
    QCoro::Task<> fadeOutProcessingPanel(QObject *) override { co_return; }
    void presentImagePreview(const QImage &) override {}
    void presentCaptureNotice(const QString &text) override { calls << QStringLiteral("notice: ") + text; }
};

struct ScriptedListener : GlobalKeyboardShortcutListener
{
    // The callback is kept after stopListening, so a press after the handler is destroyed still
    // runs whatever the handler installed.
    ShortcutCallback callback;
    bool listening = false;
    void startListening() override { listening = true; }
    void stopListening() override { listening = false; }
    void setShortcutCallback(ShortcutCallback c) override { callback = std::move(c); }
    void press()
    {
        if (callback)
            callback(QStringLiteral("captureScreenshot"));
    }
};

struct RecordingNotifier : DesktopNotifier
{
    QStringList messages;
    void notify(const QString &summary, const QString &body) override { messages << summary + QStringLiteral(": ") + body; }
};

// Members initialise in declaration order, so the collaborators exist before handler is built from
// them; the activation lambda captures this and increments activations.
struct Road
{
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
    std::shared_ptr<ScriptedCapturer> capturer = std::make_shared<ScriptedCapturer>();
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::shared_ptr<ScriptedListener> listener = std::make_shared<ScriptedListener>();
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    int activations = 0;
    std::shared_ptr<ScreenshotCapturingHandler> handler =
        ScreenshotCapturingHandler::make(picker, capturer, presenter, listener, [this] { ++activations; }, notifier);
};

} // namespace

// Q_DECLARE_METATYPE lets Script serve as a QTest data column type.
Q_DECLARE_METATYPE(Script)

class TestCaptureCoordinator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outcomes_data()
    {
        QTest::addColumn<Script>("pick");
        QTest::addColumn<Script>("capture");
        QTest::addColumn<bool>("presented");
        QTest::addColumn<QStringList>("lines");

        QTest::addRow("captured") << Script::succeed << Script::succeed << true << QStringList();
        QTest::addRow("cancelled is silent") << Script::cancel << Script::succeed << false << QStringList();
        QTest::addRow("invalid selection")
            << Script::invalidSelection << Script::succeed << false
            << QStringList{QStringLiteral("Screenshot capture failed: Captured screenshot data is invalid.")};
        QTest::addRow("selection across screens")
            << Script::spansScreens << Script::succeed << false
            << QStringList{QStringLiteral("Screenshot capture failed: The selection spans more than one screen. "
                                          "Select an area on a single screen.")};
        QTest::addRow("no permission")
            << Script::succeed << Script::permissionDenied << false
            << QStringList{QStringLiteral("Screenshot capture failed: Screen recording permission is required to capture screenshots.")};
        QTest::addRow("platform failure")
            << Script::succeed << Script::platformError << false
            << QStringList{QStringLiteral("Screenshot capture failed: The display server refused the grab.")};
    }

    void outcomes()
    {
        QFETCH(Script, pick);
        QFETCH(Script, capture);
        QFETCH(bool, presented);
        QFETCH(QStringList, lines);

        Road road;
        road.picker->script = pick;
        road.capturer->script = capture;
        QVERIFY(road.listener->listening);
        // screenshotCaptured on the shared AppNotifications instance is expected once only when a
        // capture is presented.
        QSignalSpy captured(&AppNotifications::instance(), &AppNotifications::screenshotCaptured);

        test::StdoutCapture output;
        road.listener->press();
        // The capture is marked in progress synchronously by the press, before any event loop
        // turn.
        QVERIFY(road.handler->isCapturingInProgress());
        QTRY_VERIFY(!road.handler->isCapturingInProgress());

        QCOMPARE(output.lines(), lines);
        // A failure is also told on the desktop, where the user sees it without a window; a
        // cancellation is not. (Summary and body joined read like the log line.)
        QCOMPARE(road.notifier->messages, lines);
        QCOMPARE(road.activations, 1);
        QCOMPARE(road.presenter->calls.value(0), QStringLiteral("dismiss")); // old panel gone before the overlay
        QCOMPARE(road.presenter->context.has_value(), presented);
        QCOMPARE(captured.size(), presented ? 1 : 0);
        // A failure is shown where the selection ended, in the log line's words.
        if (!lines.isEmpty()) {
            // The notice is the log line from its first ": " on, e.g. "Screenshot capture failed:
            // The display server refused the grab." gives "The display server refused the grab."
            QCOMPARE(road.presenter->calls,
                     (QStringList{QStringLiteral("dismiss"),
                                  QStringLiteral("notice: ") + lines.constFirst().section(QStringLiteral(": "), 1)}));
        }
        if (presented) {
            QCOMPARE(road.presenter->calls, (QStringList{QStringLiteral("dismiss"), QStringLiteral("present")}));
            QCOMPARE(road.presenter->context->screenshotArea, QRectF(10, 20, 300, 200));
            QCOMPARE(road.presenter->context->screenshotImage.size(), QSize(300, 200));
            // capturedAt must lie within 5 seconds of now.
            QVERIFY(qAbs(road.presenter->context->capturedAt.secsTo(QDateTime::currentDateTime())) < 5);
        }

        // Whatever the outcome, the next press starts a new capture.
        road.picker->script = Script::cancel;
        road.listener->press();
        QVERIFY(road.handler->isCapturingInProgress());
        QTRY_VERIFY(!road.handler->isCapturingInProgress());
        QCOMPARE(road.picker->calls, 2);
    }

    void secondPressDuringCaptureIsDropped()
    {
        Road road;
        road.listener->press();
        // The second press comes at once and the third after 10 ms, both inside the picker's 30 ms
        // wait, so only one pick and one presentation may happen.
        road.listener->press();
        QTest::qWait(10);
        road.listener->press();
        QTRY_VERIFY(!road.handler->isCapturingInProgress());
        QTest::qWait(50);
        QCOMPARE(road.picker->calls, 1);
        QCOMPARE(road.presenter->calls.count(QStringLiteral("present")), 1);
    }

    void aPanelLeftOpenIsOffTheScreenBeforeItIsFrozen()
    {
        Road road;
        road.presenter->panelOpen = true;
        road.listener->press();
        QTRY_COMPARE(road.picker->calls, 1);
        QVERIFY(!road.presenter->panelOpen);
        // The difference of the two elapsed timers is the gap between dismissal and the start of
        // picking; the 1 ms allowance covers timer rounding.
        const qint64 waited = road.presenter->dismissed.elapsed() - road.picker->called.elapsed();
        QVERIFY2(waited >= ScreenshotCapturingHandler::closedPanelClearanceMilliseconds - 1, qPrintable(QString::number(waited)));
        QTRY_VERIFY(!road.handler->isCapturingInProgress());

        // Without a panel on the screen, the overlay comes at once.
        road.listener->press();
        QTRY_COMPARE(road.picker->calls, 2);
        // With no panel open the gap stays below the clearance delay.
        QVERIFY(road.presenter->dismissed.elapsed() - road.picker->called.elapsed() < ScreenshotCapturingHandler::closedPanelClearanceMilliseconds);
        QTRY_VERIFY(!road.handler->isCapturingInProgress());
    }

    void listenerDoesNotKeepCoordinatorAlive()
    {
        Road road;
        // The weak pointer expiring right after the reset shows that neither the listener nor its
        // callback holds a strong reference to the handler.
        std::weak_ptr<ScreenshotCapturingHandler> weak = road.handler;
        road.handler.reset();
        QVERIFY(weak.expired());
        QVERIFY(!road.listener->listening); // the grab is released with the coordinator
        road.listener->press();             // a callback set by someone else later is unaffected; ours is gone
        QTest::qWait(50);
        QCOMPARE(road.picker->calls, 0);
    }
};

QTEST_MAIN(TestCaptureCoordinator)
#include "tst_capturecoordinator.moc"
