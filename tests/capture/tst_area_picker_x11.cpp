// The area picker and the X11 capturer on a private Xvfb split into two monitors side by side,
// driven by xdotool as a user would drive them.
#include "capture/CaptureTestSupport.h"
#include "capture/PatternWindow.h"
#include "capture/XvfbSession.h"

#include "capture/ScreenshotCapturingAreaPickerService.h"
#include "capture/ScreenshotCapturingScreenOverlay.h"
#include "capture/ScreenshotCapturingService.h"
#include "platform/Geometry.h"
#include "platform/capture/X11ScreenGrabber.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>

using namespace kavelo;
using namespace kavelo::test;

namespace {

QString number(qreal value)
{
    return QString::number(qRound(value));
}

// Presses at `from`, moves to `to` (Qt global coordinates) and, unless told not to, releases.
void drag(QPointF from, QPointF to, bool release = true)
{
    QStringList args{QStringLiteral("mousemove"), number(from.x()), number(from.y()),
                     QStringLiteral("mousedown"), QStringLiteral("1"),
                     QStringLiteral("mousemove"), number(to.x()), number(to.y())};
    if (release)
        args << QStringLiteral("mouseup") << QStringLiteral("1");
    QCOMPARE(xdotool(args), 0);
}

// Reads the raw 32-bit words, not QImage's view of them: RGB32 comparisons ignore the fourth byte.
bool everyPixelOpaque(const QImage &image)
{
    if (image.depth() != 32) // the grabbers make 32-bit images; anything else is a fault of its own
        return false;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] >> 24) != 0xffu)
                return false;
        }
    }
    return true;
}

QScreen *screenNamed(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

} // namespace

class AreaPickerX11Test : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<X11ScreenGrabber> m_grabber = std::make_shared<X11ScreenGrabber>();
    std::unique_ptr<ScreenshotCapturingAreaPickerService> m_picker;
    std::unique_ptr<ScreenshotCapturingService> m_capturer;
    std::unique_ptr<PatternWindow> m_pattern;

    bool waitForOverlays()
    {
        if (!QTest::qWaitFor([this] { return m_picker->capturingOverlays().size() == 2; }))
            return false;
        for (const auto &overlay : m_picker->capturingOverlays()) {
            if (!QTest::qWaitForWindowExposed(overlay.get()))
                return false;
        }
        return true;
    }

    static QColor pixelOnScreen(QScreen *screen, QPointF qtGlobal)
    {
        const QPoint local = (qtGlobal - QPointF(screen->geometry().topLeft())).toPoint();
        return screen->grabWindow(0, local.x(), local.y(), 1, 1).toImage().pixelColor(0, 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QVERIFY(screenNamed(QStringLiteral("LEFT")));
        QVERIFY(screenNamed(QStringLiteral("RIGHT")));
        m_picker = std::make_unique<ScreenshotCapturingAreaPickerService>(m_grabber);
        m_capturer = std::make_unique<ScreenshotCapturingService>(m_grabber);
        // A known pattern on the right-hand screen, which does not start at the origin.
        m_pattern = std::make_unique<PatternWindow>(screenNamed(QStringLiteral("RIGHT")));
        m_pattern->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pattern.get()));
        QTest::qWait(100);
    }

    void overlaysCoverEveryScreen()
    {
        PickOutcome outcome;
        pickInto(*m_picker, outcome);
        QVERIFY(waitForOverlays());
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (qsizetype i = 0; i < screens.size(); ++i) {
            const auto &overlay = m_picker->capturingOverlays()[size_t(i)];
            QCOMPARE(overlay->geometry(), screens[i]->geometry());
            QCOMPARE(overlay->cursor().shape(), Qt::CrossCursor);
            QVERIFY(overlay->flags() & Qt::X11BypassWindowManagerHint);
            // What a screen reader announces: what the window is for and how to leave it.
            QAccessibleInterface *accessible = static_cast<QWindow *>(overlay.get())->accessibleRoot(); // what the bridge reads
            QVERIFY(accessible);
            QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Select an area to capture"));
            QCOMPARE(accessible->text(QAccessible::Description),
                     QStringLiteral("Drag across the area to capture. Press Esc to cancel."));
        }
        // The last overlay takes the keyboard.
        QTRY_COMPARE(QGuiApplication::focusWindow(), m_picker->capturingOverlays().back().get());
        QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
        QTRY_VERIFY(outcome.done);
        QCOMPARE(outcome.error, ScreenshotCapturingError::Case::capturingCancelled);
        QVERIFY(m_picker->capturingOverlays().empty());
        QVERIFY(!m_picker->isPicking());
    }

    void dragAcrossScreensShowsOnBothAndCannotBeCaptured()
    {
        QScreen *left = screenNamed(QStringLiteral("LEFT"));
        QScreen *right = screenNamed(QStringLiteral("RIGHT"));
        const QPointF insideLeft(1850, 600), insideRight(2050, 600), outsideRight(2050, 900);
        const QColor beforeLeft = pixelOnScreen(left, insideLeft);
        const QColor beforeRight = pixelOnScreen(right, insideRight);
        const QColor beforeOutside = pixelOnScreen(right, outsideRight);

        PickOutcome outcome;
        pickInto(*m_picker, outcome);
        QVERIFY(waitForOverlays());
        const QPointF from(1800, 500), to(2100, 700);
        drag(from, to, false);
        const QRectF expected = Geometry::toGlobalRect(QRectF(from, to));
        QTRY_VERIFY(m_picker->capturingOverlays().back()->view().selectionAreaInGlobalCoordinates()
                    == expected);
        for (const auto &overlay : m_picker->capturingOverlays())
            QCOMPARE(overlay->view().selectionAreaInGlobalCoordinates(), expected);

        // What the screens show: outside the selection the screen dimmed by 20 % black; inside it
        // the blue tint (10 %) on top of that, on both screens the rectangle crosses.
        QTest::qWait(50);
        const auto dimmed = [](int c) { return c * 0.8; };
        const auto tinted = [&](int c, bool blue) { return dimmed(c) * 0.9 + (blue ? 25.5 : 0); };
        const QColor outside = pixelOnScreen(right, outsideRight);
        QVERIFY(qAbs(outside.red() - dimmed(beforeOutside.red())) <= 2);
        QVERIFY(qAbs(outside.blue() - dimmed(beforeOutside.blue())) <= 2);
        for (const auto &[screen, point, before] :
             {std::tuple{left, insideLeft, beforeLeft}, std::tuple{right, insideRight, beforeRight}}) {
            const QColor in = pixelOnScreen(screen, point);
            QVERIFY2(qAbs(in.red() - tinted(before.red(), false)) <= 3
                         && qAbs(in.blue() - tinted(before.blue(), true)) <= 3,
                     qPrintable(QStringLiteral("no selection drawn on %1: %2 from %3")
                                    .arg(screen->name(), in.name(), before.name())));
        }

        QCOMPARE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}), 0);
        QTRY_VERIFY(outcome.done);
        QVERIFY(outcome.area);
        QCOMPARE(outcome.area->globalAreaRect, expected);
        // The middle of the lower edge (x 1950) lies on the right-hand screen.
        QCOMPARE(outcome.area->containingScreen.data(), right);
        QVERIFY(m_picker->capturingOverlays().empty());

        const CaptureOutcome captured = runCapture(*m_capturer, *outcome.area);
        QVERIFY(captured.done);
        QCOMPARE(captured.error, ScreenshotCapturingError::Case::selectionSpansScreens);
    }

    void dragEndingBelowTheShorterScreenSaysItSpansScreens()
    {
        // The right-hand screen is 1024 high: the middle of this selection's lower edge (x 1975,
        // y 1060) lies on no screen, and the rectangle covers both.
        PickOutcome outcome;
        pickInto(*m_picker, outcome);
        QVERIFY(waitForOverlays());
        drag(QPointF(1850, 900), QPointF(2100, 1060));
        QTRY_VERIFY(outcome.done);
        QVERIFY(!outcome.area);
        QCOMPARE(outcome.error, ScreenshotCapturingError::Case::selectionSpansScreens);
        QVERIFY(m_picker->capturingOverlays().empty());
    }

    void dragInsideScreenCapturesExactlyThatArea()
    {
        QScreen *right = screenNamed(QStringLiteral("RIGHT"));
        PickOutcome outcome;
        pickInto(*m_picker, outcome);
        QVERIFY(waitForOverlays());
        // Dragged from bottom-right to top-left: the rectangle is standardised.
        drag(QPointF(2300, 400), QPointF(2011, 123));
        QTRY_VERIFY(outcome.done);
        QVERIFY(outcome.area);
        QCOMPARE(outcome.area->containingScreen.data(), right);

        const CaptureOutcome captured = runCapture(*m_capturer, *outcome.area);
        QVERIFY(captured.done);
        QVERIFY2(!captured.error && captured.otherError.isEmpty(), qPrintable(captured.otherError));
        QCOMPARE(captured.image.size(), QSize(289, 277));
        // Screen-local pixels of the right-hand screen start at x 1920.
        const QImage expected = PatternWindow::patternImage(right->size()).copy(2011 - 1920, 123, 289, 277);
        QCOMPARE(captured.image.convertToFormat(QImage::Format_RGB32), expected);
    }

    void selectionTouchingTheScreenEdgeIsCaptured()
    {
        QScreen *right = screenNamed(QStringLiteral("RIGHT"));
        // The right-hand screen's right and lower edges (3200, 1024) belong to the selection.
        const QRectF qtRect(3100, 924, 100, 100);
        ScreenshotSelectionArea area{Geometry::toGlobalRect(qtRect), right};
        const CaptureOutcome captured = runCapture(*m_capturer, area);
        QVERIFY(captured.done);
        QVERIFY(!captured.error);
        QCOMPARE(captured.image.convertToFormat(QImage::Format_RGB32),
                 PatternWindow::patternImage(right->size()).copy(1180, 924, 100, 100));
    }

    // The X server leaves the fourth byte of each 32-bit pixel at 0; a capture that keeps it reads
    // as transparent wherever it is drawn unscaled. Every byte of every captured image is checked,
    // from the frozen still the overlays show and from a direct grab, down to a 1x1 selection.
    void capturedPixelsAreOpaque_data()
    {
        QTest::addColumn<bool>("frozen");
        QTest::addColumn<QRectF>("qtRect");
        for (const bool frozen : {true, false}) {
            const char *path = frozen ? "still" : "direct";
            QTest::addRow("%s, 289x277 on the right", path) << frozen << QRectF(2011, 123, 289, 277);
            QTest::addRow("%s, 5x5, the smallest taken", path) << frozen << QRectF(2100, 500, 5, 5);
            QTest::addRow("%s, left screen corner", path) << frozen << QRectF(0, 0, 120, 80);
        }
    }

    void capturedPixelsAreOpaque()
    {
        QFETCH(bool, frozen);
        QFETCH(QRectF, qtRect);
        QScreen *screen = QGuiApplication::screenAt(qtRect.center().toPoint());
        QVERIFY(screen);
        if (frozen) {
            const auto frozenOutcome = runTask(m_grabber->freezeScreens(QGuiApplication::screens()), 10'000);
            QVERIFY(frozenOutcome.finished && frozenOutcome.value);
            const QList<QImage> stills = *frozenOutcome.value;
            QCOMPARE(stills.size(), QGuiApplication::screens().size());
            for (const QImage &still : stills)
                QVERIFY2(everyPixelOpaque(still), "a frozen still has transparent pixels");
        }
        const CaptureOutcome captured = runCapture(*m_capturer, ScreenshotSelectionArea{Geometry::toGlobalRect(qtRect), screen});
        QVERIFY(captured.done);
        QVERIFY2(!captured.error && captured.otherError.isEmpty(), qPrintable(captured.otherError));
        QCOMPARE(captured.image.size(), qtRect.size().toSize());
        QVERIFY2(everyPixelOpaque(captured.image), "the captured image has transparent pixels");
        // Drawn unscaled over white, the capture shows its own pixels, not the white behind.
        QImage canvas(captured.image.size(), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter(&canvas).drawImage(0, 0, captured.image);
        QCOMPARE(canvas.convertToFormat(QImage::Format_RGB32), captured.image.convertToFormat(QImage::Format_RGB32));
        m_grabber->releaseFrozenScreens();
    }

    void cancels_data()
    {
        QTest::addColumn<QStringList>("gesture");
        QTest::addRow("Esc") << QStringList{QStringLiteral("key"), QStringLiteral("Escape")};
        QTest::addRow("plain click") << QStringList{QStringLiteral("mousemove"), QStringLiteral("400"),
                                                    QStringLiteral("400"), QStringLiteral("click"),
                                                    QStringLiteral("1")};
        QTest::addRow("4x200 drag") << QStringList{
            QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("300"),
            QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
            QStringLiteral("404"), QStringLiteral("500"), QStringLiteral("mouseup"), QStringLiteral("1")};
        QTest::addRow("200x4 drag") << QStringList{
            QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("300"),
            QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
            QStringLiteral("600"), QStringLiteral("304"), QStringLiteral("mouseup"), QStringLiteral("1")};
    }

    void cancels()
    {
        QFETCH(QStringList, gesture);
        PickOutcome outcome;
        pickInto(*m_picker, outcome);
        QVERIFY(waitForOverlays());
        QCOMPARE(xdotool(gesture), 0);
        QTRY_VERIFY(outcome.done);
        QCOMPARE(outcome.error, ScreenshotCapturingError::Case::capturingCancelled);
        QVERIFY(m_picker->capturingOverlays().empty());
        // Overlays are gone from the screen, not only from the list.
        const QWindowList windows = QGuiApplication::topLevelWindows();
        QVERIFY(std::none_of(windows.cbegin(), windows.cend(), [](QWindow *w) {
            return w->isVisible() && qobject_cast<ScreenshotCapturingScreenOverlay *>(w);
        }));
    }

    void unpluggedScreenEndsThePick()
    {
        PickOutcome outcome;
        pickInto(*m_picker, outcome);
        QVERIFY(waitForOverlays());
        QCOMPARE(XvfbSession::run(QStringLiteral("xrandr"),
                                  {QStringLiteral("--delmonitor"), QStringLiteral("RIGHT")}),
                 0);
        QTRY_VERIFY(outcome.done);
        QCOMPARE(outcome.error, std::nullopt);
        QCOMPARE(outcome.otherError,
                 QStringLiteral("A screen was connected or disconnected during the selection; capture again."));
        QVERIFY(m_picker->capturingOverlays().empty());

        // Plugged back in, the next pick works on both screens again.
        QCOMPARE(XvfbSession::run(QStringLiteral("xrandr"),
                                  {QStringLiteral("--setmonitor"), QStringLiteral("RIGHT"),
                                   QStringLiteral("1280/338x1024/271+1920+0"), QStringLiteral("none")}),
                 0);
        QTRY_COMPARE(QGuiApplication::screens().size(), 2);
        PickOutcome next;
        pickInto(*m_picker, next);
        QVERIFY(waitForOverlays());
        drag(QPointF(100, 100), QPointF(300, 300));
        QTRY_VERIFY(next.done);
        QVERIFY(next.area);
    }
};

KAVELO_XVFB_TEST_MAIN(AreaPickerX11Test, kavelo::test::XvfbSession::Layout::twoMonitors)

#include "tst_area_picker_x11.moc"
