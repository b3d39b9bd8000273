// The floating panels on an X server without a compositing manager (the test server has none):
// each window is cut to its visible cards, so the desktop shows through the margins instead of
// black pixels, and the cut follows the content. A compositor that starts takes the cut away and
// brings the shadows back. Every test fails on any warning QML reports.

#include "PanelTestSupport.h"
#include "support/ScriptedProcessing.h"

#include "core/Error.h"
#include "platform/x11/CompositingMonitor.h"
#include "ui/FloatingPanel.h"
#include "ui/SurfacePresentationService.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QQuickItem>
#include <QRasterWindow>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace kavelo;
using namespace kavelo::test;

namespace {

const QColor backdropColour(0x3c, 0x78, 0xb4);

// An opaque window in a colour no card has, behind the panel: what shows through the cut.
class Backdrop : public QRasterWindow
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(0, 0), size()), backdropColour); }
};

xcb_connection_t *x11()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Stands in for a compositing manager: owns the selection one announces itself with (the test
// server runs one X screen).
class FakeCompositor
{
public:
    FakeCompositor()
    {
        xcb_connection_t *c = x11();
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        m_window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const char name[] = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, false, sizeof name - 1, name), nullptr);
        xcb_set_selection_owner(c, m_window, atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
        xcb_flush(c);
    }
    // A compositor that exits takes its selection window with it.
    ~FakeCompositor()
    {
        xcb_destroy_window(x11(), m_window);
        xcb_flush(x11());
    }

private:
    xcb_window_t m_window = 0;
};

QList<QQuickItem *> itemsWhere(QQuickItem *root, const std::function<bool(QQuickItem *)> &predicate)
{
    QList<QQuickItem *> found;
    if (predicate(root))
        found << root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children)
        found << itemsWhere(child, predicate);
    return found;
}

QList<QQuickItem *> visibleCards(QQuickWindow *window)
{
    return itemsWhere(window->contentItem(), [](QQuickItem *item) {
        return item->isVisible() && item->property("shapesWindow").toBool();
    });
}

QRect sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
}

bool anyShadowShows(QQuickWindow *window)
{
    return !itemsWhere(window->contentItem(), [](QQuickItem *item) {
                return item->inherits("kavelo::SoftShadow") && item->isVisible();
            }).isEmpty();
}

} // namespace

class PanelShapeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void roundedRectRegion_data();
    void roundedRectRegion();
    void panelIsCutToItsCards();
    void previewIsCutToItsCard();
    void aCompositorTakesTheCutAway();

private:
    std::shared_ptr<SurfacePresentationService> makePresenter()
    {
        return std::make_shared<SurfacePresentationService>(m_processing.factory(), 0.6,
                                                            SurfacePresentationService::PanelHosting::windows);
    }
    static FloatingPanel *panelOf(const SurfacePresentationService &presenter)
    {
        return qobject_cast<FloatingPanel *>(presenter.processingPanel());
    }
    static ScreenshotProcessingViewModel *viewModelOf(const SurfacePresentationService &presenter)
    {
        return qobject_cast<ScreenshotProcessingViewModel *>(presenter.processingContent());
    }
    // What the screen shows where the window lies.
    static QImage onScreen(QWindow *window)
    {
        return window->screen()->grabWindow(0, window->x(), window->y(), window->width(), window->height()).toImage();
    }
    static QRectF selectionInTheMiddle()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return QRectF(screen.width() / 2.0 - 200, screen.height() / 2.0 - 120, 400, 240);
    }

    ScriptedProcessing m_processing;
};

void PanelShapeTest::initTestCase()
{
    WarningCollector::install();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server");
    if (CompositingMonitor::instance()->isCompositing())
        QSKIP("a compositing manager runs on this display");
}

void PanelShapeTest::cleanup()
{
    QTest::qWait(20);
    const QStringList warnings = WarningCollector::take();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void PanelShapeTest::roundedRectRegion_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("radius");
    QTest::addColumn<QList<QPoint>>("inside");
    QTest::addColumn<QList<QPoint>>("outside");
    QTest::addRow("square corners") << QRect(10, 20, 100, 40) << 0 << QList<QPoint>{{10, 20}, {109, 59}}
                                    << QList<QPoint>{{9, 20}, {110, 59}, {10, 60}};
    // Radius 14: the corner pixel and its neighbours along the edges are cut, the arc's middle
    // (about 4 pixels in on the diagonal) is kept.
    QTest::addRow("rounded") << QRect(10, 20, 100, 40) << 14
                             << QList<QPoint>{{24, 20}, {10, 34}, {14, 24}, {105, 55}, {60, 40}, {95, 59}}
                             << QList<QPoint>{{10, 20}, {12, 21}, {109, 20}, {10, 59}, {109, 59}, {106, 57}};
    // A radius larger than half the shorter side makes a pill, not a broken shape.
    QTest::addRow("radius past half the height") << QRect(0, 0, 60, 20) << 40 << QList<QPoint>{{10, 10}, {30, 0}, {0, 10}}
                                                 << QList<QPoint>{{0, 0}, {59, 19}, {1, 2}};
}

void PanelShapeTest::roundedRectRegion()
{
    QFETCH(QRect, rect);
    QFETCH(int, radius);
    QFETCH(QList<QPoint>, inside);
    QFETCH(QList<QPoint>, outside);
    const QRegion region = FloatingPanel::roundedRectRegion(rect, radius);
    QCOMPARE(region.boundingRect(), rect);
    for (const QPoint &point : inside)
        QVERIFY2(region.contains(point), qPrintable(QStringLiteral("(%1, %2) is cut").arg(point.x()).arg(point.y())));
    for (const QPoint &point : outside)
        QVERIFY2(!region.contains(point), qPrintable(QStringLiteral("(%1, %2) is kept").arg(point.x()).arg(point.y())));
}

void PanelShapeTest::panelIsCutToItsCards()
{
    // The suggestions are held back, then fail: first the composing state without an error row,
    // then the error row above the top card.
    Gate suggestionsHeld;
    m_processing.selector->script.gate = &suggestionsHeld;
    m_processing.selector->script.fallback = []() -> QList<SmartActionSuggestion> {
        throw Error(QStringLiteral("The network connection was lost."));
    };
    const auto presenter = makePresenter();
    presenter->presentProcessingPanel({sampleCapture(), selectionInTheMiddle(), {}});
    FloatingPanel *panel = panelOf(*presenter);
    QVERIFY(panel);
    Backdrop backdrop;
    backdrop.setFlags(Qt::FramelessWindowHint);
    backdrop.setGeometry(panel->geometry().adjusted(-20, -20, 20, 20));
    backdrop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
    panel->raise();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    QTest::qWait(300);

    QVERIFY(panel->isShapedToContent());
    QVERIFY(!anyShadowShows(panel));
    const auto checkCut = [&](const char *state) {
        const QRegion mask = panel->mask();
        QVERIFY2(!mask.isEmpty(), state);
        const QList<QQuickItem *> cards = visibleCards(panel);
        QVERIFY2(!cards.isEmpty(), state);
        QRegion cardArea;
        for (QQuickItem *card : cards) {
            const QRect rect = sceneRect(card);
            cardArea += rect;
            QVERIFY2(mask.contains(rect.center()), state);
            QVERIFY2(mask.contains(QPoint(rect.left() + 1, rect.center().y())), state);
            // Rounded: the very corner is not part of the window.
            QVERIFY2(!mask.contains(rect.topLeft()) && !mask.contains(rect.bottomRight()), state);
        }
        // Nothing outside the cards: not the side margins, not the room left for the shadows.
        QVERIFY2((mask - cardArea).isEmpty(), state);

        // On screen: wherever the window is cut away the backdrop shows, never black.
        const QImage screen = onScreen(panel);
        int wrong = 0;
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                if (!mask.contains(QPoint(x, y)) && screen.pixelColor(x, y) != backdropColour)
                    ++wrong;
            }
        }
        QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1: %2 pixels outside the cards are not the desktop").arg(QLatin1String(state)).arg(wrong)));
        // The cards themselves are drawn, not cut.
        const QRect card = sceneRect(cards.constFirst());
        QVERIFY2(screen.pixelColor(card.left() + 3, card.center().y()) != backdropColour, state);
    };

    // The error area above the top card is empty while composing: cut away too.
    ScreenshotProcessingViewModel *viewModel = viewModelOf(*presenter);
    QVERIFY(viewModel->isComposingSmartActions());
    QVERIFY(!panel->mask().contains(QPoint(panel->width() / 2, 50)));
    checkCut("composing");
    if (QTest::currentTestFailed())
        return;

    suggestionsHeld.open();
    QVERIFY(waitUntil([&] { return viewModel->processingError().has_value(); }));
    QTest::qWait(300);
    QVERIFY(panel->mask().contains(QPoint(panel->width() / 2, 100 - 20)));
    checkCut("error");
    presenter->dismissAllSurfaces();
    m_processing.selector->script.gate = nullptr;
}

void PanelShapeTest::previewIsCutToItsCard()
{
    const auto presenter = makePresenter();
    presenter->presentImagePreview(sampleCapture(300, 200));
    auto *preview = qobject_cast<FloatingPanel *>(presenter->imagePreviewPanel());
    QVERIFY(preview);
    QVERIFY(QTest::qWaitForWindowExposed(preview));
    QTest::qWait(100);
    QVERIFY(preview->isShapedToContent());
    const QRegion mask = preview->mask();
    const QRect all(QPoint(0, 0), preview->size());
    QCOMPARE(mask.boundingRect(), all);
    QVERIFY(mask.contains(all.center()));
    for (const QPoint &corner : {all.topLeft(), all.topRight(), all.bottomLeft(), all.bottomRight()})
        QVERIFY(!mask.contains(corner));
    presenter->closeImagePreview();
}

void PanelShapeTest::aCompositorTakesTheCutAway()
{
    m_processing.selector->script.fallback = [] {
        return QList<SmartActionSuggestion>{SmartActionSuggestion(SmartAction::summarizeText, QStringLiteral("Article"), 40)};
    };
    const auto presenter = makePresenter();
    presenter->presentProcessingPanel({sampleCapture(), selectionInTheMiddle(), {}});
    QPointer<FloatingPanel> panel = panelOf(*presenter);
    QVERIFY(QTest::qWaitForWindowExposed(panel.data()));
    QTest::qWait(100);
    QVERIFY(panel->isShapedToContent());
    QVERIFY(!panel->mask().isEmpty());

    {
        FakeCompositor compositor;
        QVERIFY(waitUntil([&] { return !panel->isShapedToContent(); }));
        QVERIFY(CompositingMonitor::instance()->isCompositing());
        QVERIFY(panel->mask().isEmpty());
        QVERIFY(waitUntil([&] { return anyShadowShows(panel); }));
    }
    // It exits: the panel is cut again, without being shown anew.
    QVERIFY(waitUntil([&] { return panel->isShapedToContent() && !panel->mask().isEmpty(); }));
    QVERIFY(!anyShadowShows(panel));
    presenter->dismissAllSurfaces();
}

QTEST_MAIN(PanelShapeTest)
#include "tst_panelshape.moc"
