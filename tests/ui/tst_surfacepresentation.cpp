// The floating panels as windows: where the processing panel opens, how it follows its content,
// how Esc and the view's close control end it, that closing releases the view model, that the one
// panel window (and, once prepared, its one view) shown again for every capture shows nothing of
// an earlier one, and the image preview's frame. Every test fails on any warning QML reports.

#include "PanelTestSupport.h"
#include "support/ScriptedProcessing.h"

#include "support/AccessibleControls.h"
#include "support/QuickItemSearch.h"

#include "platform/Geometry.h"
#include "ui/SurfacePresentationService.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

using namespace kavelo;
using namespace kavelo::test;

// All tests share m_processing. The selector fallback set in initTestCase holds for every test,
// and any script change a test makes stays for the tests after it unless that test puts it back.
// cleanup runs after each test.
class SurfacePresentationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Installs warning collection and accessibility, and gives every test the same single
    // suggestion labelled "Article". Later tests look for that text as proof that an earlier
    // capture's content is still showing.
    void initTestCase();
    // Runs after each test. A test that left a QML warning fails here even if all of its own
    // checks passed.
    void cleanup();
    void opensCentredOnTheSelection_data();
    void opensCentredOnTheSelection();
    void growsDownwardsKeepingItsTopEdge();
    void growingNearTheBottomStaysOnTheScreen();
    void escapeClosesThePanelAndThePreview();
    void escapeInThePreviewClosesOnlyThePreview();
    void closingReleasesTheViewModel();
    void aNewCaptureReplacesThePanel();
    void aReusedPanelShowsNothingOfThePreviousCapture();
    void aFadeEndsOnlyItsOwnCapture();
    void preparingDrawsThePanelUnseenAndStartsNothing();
    void aPreparedViewShowsEveryCaptureAndNothingOfThePrevious();
    void aPreparedViewCarriesNoStateOfItsOwnToTheNextCapture();
    void theCaptureIsCopiedOnceThePanelHasShown();
    void imagePreviewFrame_data();
    void imagePreviewFrame();

private:
    // Each test gets its own presenter, but all of them draw on the shared m_processing factory.
    std::shared_ptr<SurfacePresentationService> makePresenter()
    {
        return std::make_shared<SurfacePresentationService>(m_processing.factory(), 0.6,
                                                            SurfacePresentationService::PanelHosting::windows);
    }
    // Returns null when nothing is shown, because the presenter then has no content.
    static ScreenshotProcessingViewModel *viewModelOf(const SurfacePresentationService &presenter)
    {
        return qobject_cast<ScreenshotProcessingViewModel *>(presenter.processingContent());
    }
    // Returns null when no processing panel is shown.
    static QQuickWindow *panelOf(const SurfacePresentationService &presenter)
    {
        return qobject_cast<QQuickWindow *>(presenter.processingPanel());
    }
    // The view the window shows now.
    static QQuickItem *viewOf(QQuickWindow *panel)
    {
        // Only direct children of the content item are searched. The first child with a viewModel
        // property is the view. The result is null when there is none, for example after the view
        // has been deleted.
        const QList<QQuickItem *> children = panel->contentItem()->childItems();
        for (QQuickItem *child : children) {
            if (child->property("viewModel").isValid())
                return child;
        }
        return nullptr;
    }
    // Searches the whole tree for a visible item with exactly this text. Hidden items left from an
    // earlier capture do not count.
    static QQuickItem *visibleText(QQuickWindow *panel, const QString &text)
    {
        return findItem(panel->contentItem(), [&](QQuickItem *item) {
            return item->isVisible() && item->property("text").toString() == text;
        });
    }

    ScriptedProcessing m_processing;
};

void SurfacePresentationTest::initTestCase()
{
    // Accessibility must be on for accessibleNameOf in escapeInThePreviewClosesOnlyThePreview.
    WarningCollector::install();
    enableAccessibility();
    m_processing.selector->script.fallback = [] {
        return QList<SmartActionSuggestion>{SmartActionSuggestion(SmartAction::summarizeText, QStringLiteral("Article"), 40)};
    };
}

void SurfacePresentationTest::cleanup()
{
    // Released view models and windows go on the next turns.
    QTest::qWait(20);
    const QStringList warnings = WarningCollector::take();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void SurfacePresentationTest::opensCentredOnTheSelection_data()
{
    // Selections in global bottom-left points, relative to the screen's size; `edges`: the screen
    // edges the panel is pushed against ("" when it is centred).
    QTest::addColumn<QRectF>("relative"); // x, y from the right/top when negative
    QTest::addColumn<QString>("edges");
    // An x or y of exactly -1 centres the selection on that axis.
    QTest::addRow("middle") << QRectF(-1, -1, 300, 200) << QString();
    QTest::addRow("small, upper left: kept on the screen") << QRectF(40, -100, 20, 10) << QStringLiteral("left top");
    QTest::addRow("top-left corner") << QRectF(0, -40, 40, 40) << QStringLiteral("left top");
    QTest::addRow("lower right: kept on the screen") << QRectF(-100, 10, 100, 40) << QStringLiteral("right bottom");
}

void SurfacePresentationTest::opensCentredOnTheSelection()
{
    QFETCH(QRectF, relative);
    QFETCH(QString, edges);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // -1 centres the selection; any other negative value is measured back from the far edge. On an
    // 800-wide screen, x = -100 with width 100 gives 700, so the selection touches the right edge.
    // An offset of exactly -1 from the far edge cannot be expressed.
    auto place = [](qreal position, qreal length, qreal extent) {
        return position == -1 ? (extent - length) / 2 : position < 0 ? extent + position : position;
    };
    const QRectF selection(place(relative.x(), relative.width(), screen.width()),
                           place(relative.y(), relative.height(), screen.height()), relative.width(), relative.height());
    const auto presenter = makePresenter();
    presenter->presentProcessingPanel({sampleCapture(200, 120), selection, {}});
    QQuickWindow *panel = panelOf(*presenter);
    QVERIFY(panel);
    // testFlags requires all three flags to be set, not just one of them.
    QVERIFY(panel->isVisible());
    QVERIFY(panel->flags().testFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    QCOMPARE(panel->color(), QColor(Qt::transparent));

    // Every card on the selection's screen; centred on the selection along each axis where that fits.
    QTest::qWait(20); // the re-centring after the first layout
    const QRect frame = panel->geometry();
    // The whole frame must lie inside the available geometry, not only its centre.
    QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("panel at %1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    const QPointF centre = Geometry::toQtRect(selection).center();
    // An edge named in the row must be met exactly. Otherwise the centres may differ by one pixel,
    // which allows for rounding.
    if (edges.contains(QLatin1String("left")))
        QCOMPARE(frame.left(), screen.left());
    else if (edges.contains(QLatin1String("right")))
        QCOMPARE(frame.right(), screen.right());
    else
        QVERIFY(qAbs(frame.center().x() - centre.x()) <= 1);
    if (edges.contains(QLatin1String("top")))
        QCOMPARE(frame.top(), screen.top());
    else if (edges.contains(QLatin1String("bottom")))
        QCOMPARE(frame.bottom(), screen.bottom());
    else
        QVERIFY(qAbs(frame.center().y() - centre.y()) <= 1);
    // The window is as large as its content asks.
    QQuickItem *content = panel->contentItem()->childItems().constFirst();
    // toSize rounds the implicit size, so a fractional implicit size still matches.
    QCOMPARE(panel->size(), QSizeF(content->implicitWidth(), content->implicitHeight()).toSize());
    presenter->dismissAllSurfaces();
}

void SurfacePresentationTest::growsDownwardsKeepingItsTopEdge()
{
    const auto presenter = makePresenter();
    presenter->presentProcessingPanel({sampleCapture(), QRectF(200, 200, 400, 200), {}});
    QQuickWindow *panel = panelOf(*presenter);
    ScreenshotProcessingViewModel *viewModel = viewModelOf(*presenter);
    // The baseline is taken only once the suggestions are there. Otherwise the panel could still
    // be growing from composing to suggestions.
    QVERIFY(waitUntil([&] { return !viewModel->isComposingSmartActions() && !viewModel->smartActionSuggestions().isEmpty(); }));
    QTest::qWait(50);
    const QRect before = panel->geometry();

    // A long result makes the panel taller than the suggestions did.
    m_processing.executor->script.fallback = [] {
        return SmartActionExecutionResult::markdownResponse(
            QStringLiteral("# Summary\n\n- one\n- two\n- three\n- four\n- five\n\nA longer closing paragraph that wraps."));
    };
    viewModel->performSmartAction(QStringLiteral("summarize-text"));
    // The 50 ms after growing lets the last layout land before the position is compared.
    QVERIFY(waitUntil([&] { return panel->height() > before.height(); }));
    QTest::qWait(50);
    // With x, y and width unchanged and only the height larger, the panel grew at the bottom
    // alone.
    QCOMPARE(panel->y(), before.y());
    QCOMPARE(panel->x(), before.x());
    QCOMPARE(panel->width(), before.width());
    QQuickItem *content = panel->contentItem()->childItems().constFirst();
    // qRound is needed because the implicit height may be fractional.
    QCOMPARE(panel->height(), qRound(content->implicitHeight()));

    // Back to the suggestions: it shrinks again, still from the bottom.
    viewModel->hideResult();
    // The first wait ends once the panel is no taller than its content asks. The second then
    // requires the exact height after the shrink.
    QVERIFY(waitUntil([&] { return panel->height() < qRound(content->implicitHeight()) + 1 && panel->height() < 10000; }));
    QVERIFY(waitUntil([&] { return panel->height() == qRound(content->implicitHeight()); }));
    QCOMPARE(panel->y(), before.y());
    presenter->dismissAllSurfaces();
}

void SurfacePresentationTest::growingNearTheBottomStaysOnTheScreen()
{
    const auto presenter = makePresenter();
    // Near the lower edge of the 800 x 600 screen (global y counts from the bottom).
    presenter->presentProcessingPanel({sampleCapture(), QRectF(300, 20, 200, 60), {}});
    QQuickWindow *panel = panelOf(*presenter);
    ScreenshotProcessingViewModel *viewModel = viewModelOf(*presenter);
    QVERIFY(waitUntil([&] { return !viewModel->isComposingSmartActions() && !viewModel->smartActionSuggestions().isEmpty(); }));
    QTest::qWait(50);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect before = panel->geometry();
    QVERIFY(screen.contains(before));

    m_processing.executor->script.fallback = [] {
        return SmartActionExecutionResult::markdownResponse(
            QStringLiteral("# Summary\n\n- one\n- two\n- three\n- four\n- five\n- six\n- seven\n\nA closing paragraph."));
    };
    viewModel->performSmartAction(QStringLiteral("summarize-text"));
    QVERIFY(waitUntil([&] { return panel->height() > before.height(); }));
    QTest::qWait(50);
    QVERIFY(screen.contains(panel->geometry()));
    // The grown panel is moved up until its bottom meets the screen's bottom, and its x stays
    // where it was.
    QCOMPARE(panel->geometry().bottom(), screen.bottom());
    QCOMPARE(panel->x(), before.x());
    presenter->dismissAllSurfaces();
}

void SurfacePresentationTest::escapeClosesThePanelAndThePreview()
{
    const auto presenter = makePresenter();
    presenter->presentProcessingPanel({sampleCapture(), QRectF(200, 200, 400, 200), {}});
    // QPointer becomes null when the window is deleted. This is how the test tells a deleted
    // window from a hidden one.
    QPointer<QQuickWindow> panel = panelOf(*presenter);
    presenter->presentImagePreview(sampleCapture(300, 200));
    QPointer<QWindow> preview = presenter->imagePreviewPanel();
    QVERIFY(preview);

    // Esc goes to the panel, yet it must also close the preview: the preview's pointer becomes
    // null, while the panel's stays valid.
    QTest::keyClick(panel.data(), Qt::Key_Escape);
    QVERIFY(waitUntil([&] { return !presenter->processingPanel(); }));
    QVERIFY(!presenter->imagePreviewPanel());
    QVERIFY(waitUntil([&] { return preview.isNull(); }));
    // The panel's window stays, hidden, for the next capture.
    QVERIFY(!panel->isVisible());
}

void SurfacePresentationTest::escapeInThePreviewClosesOnlyThePreview()
{
    const auto presenter = makePresenter();
    presenter->presentProcessingPanel({sampleCapture(), QRectF(200, 200, 400, 200), {}});
    presenter->presentImagePreview(sampleCapture(300, 200));
    QPointer<QWindow> preview = presenter->imagePreviewPanel();
    QVERIFY(preview);
    // A screen reader reads what the preview shows.
    QTRY_COMPARE(accessibleNameOf(QAccessible::queryAccessibleInterface(preview.data()), QAccessible::Graphic),
                 QStringLiteral("Enlarged result image"));

    // Esc in the preview deletes only the preview window. The processing panel and its content
    // remain.
    QTest::keyClick(preview.data(), Qt::Key_Escape);
    QVERIFY(waitUntil([&] { return preview.isNull(); }));
    QVERIFY(presenter->processingPanel());
    QVERIFY(!presenter->imagePreview());

    // A tap on the preview closes it too.
    presenter->presentImagePreview(sampleCapture(300, 200));
    preview = presenter->imagePreviewPanel();
    QVERIFY(QTest::qWaitForWindowExposed(preview.data()));
    // The point (40, 40) lies inside the 300 x 200 preview.
    QTest::mouseClick(preview.data(), Qt::LeftButton, {}, QPoint(40, 40));
    QVERIFY(waitUntil([&] { return preview.isNull(); }));
    QVERIFY(presenter->processingPanel());
    presenter->dismissAllSurfaces();
}

void SurfacePresentationTest::closingReleasesTheViewModel()
{
    const auto presenter = makePresenter();
    // Whoever returns memory to the system hears once per capture let go, after it is let go.
    int released = 0;
    bool contentGoneWhenTold = false;
    // The callback counts releases and records whether the content was already gone when it ran,
    // which shows that release happens before notification.
    presenter->setOnCaptureReleased([&] {
        ++released;
        contentGoneWhenTold = !presenter->processingContent();
    });
    presenter->presentProcessingPanel({sampleCapture(), QRectF(200, 200, 400, 200), {}});
    QPointer<ScreenshotProcessingViewModel> viewModel = viewModelOf(*presenter);
    QPointer<QQuickWindow> panel = panelOf(*presenter);
    QPointer<QQuickItem> view = viewOf(panel);
    QVERIFY(view);
    QVERIFY(waitUntil([&] { return !viewModel->isComposingSmartActions(); }));
    // Finishing the suggestions must not count as a release; only closing does.
    QCOMPARE(released, 0);

    presenter->dismissAllSurfaces();
    QVERIFY(!presenter->processingPanel());
    QVERIFY(!presenter->processingContent());
    QVERIFY(!panel->isVisible());
    QCOMPARE(released, 1);
    QVERIFY(contentGoneWhenTold);
    // The view and the view model are deleted on later turns of the event loop, hence the wait.
    QVERIFY(waitUntil([&] { return view.isNull() && viewModel.isNull(); }));
    // Nothing open, nothing let go.
    presenter->dismissAllSurfaces();
    // A second dismiss with nothing open must not call the callback again.
    QCOMPARE(released, 1);
}

void SurfacePresentationTest::aNewCaptureReplacesThePanel()
{
    const auto presenter = makePresenter();
    presenter->presentProcessingPanel({sampleCapture(), QRectF(100, 100, 200, 100), {}});
    QPointer<QQuickWindow> first = panelOf(*presenter);
    QPointer<ScreenshotProcessingViewModel> firstModel = viewModelOf(*presenter);
    presenter->presentImagePreview(sampleCapture(300, 200));
    QPointer<QWindow> preview = presenter->imagePreviewPanel();

    QPointer<QQuickItem> firstView = viewOf(first);
    // second is not compared with first: the window may be the same one, as
    // aReusedPanelShowsNothingOfThePreviousCapture requires.
    presenter->presentProcessingPanel({sampleCapture(), QRectF(300, 300, 200, 100), {}});
    QQuickWindow *second = panelOf(*presenter);
    QVERIFY(second && second->isVisible());
    QVERIFY(viewModelOf(*presenter) != firstModel);
    QVERIFY(!presenter->imagePreviewPanel());
    // The old view, the old view model and the preview are all deleted on later turns, so the test
    // waits for all three together.
    QVERIFY(waitUntil([&] { return firstView.isNull() && preview.isNull() && firstModel.isNull(); }));
    const QPointF centre = Geometry::toQtRect(QRectF(300, 300, 200, 100)).center();
    QVERIFY(qAbs(second->geometry().center().x() - centre.x()) <= 1);
    presenter->dismissAllSurfaces();
}

void SurfacePresentationTest::aReusedPanelShowsNothingOfThePreviousCapture()
{
    const auto presenter = makePresenter();
    presenter->presentProcessingPanel({sampleCapture(640, 400), QRectF(100, 100, 300, 200), {}});
    QQuickWindow *panel = panelOf(*presenter);
    QPointer<ScreenshotProcessingViewModel> firstModel = viewModelOf(*presenter);
    QVERIFY(waitUntil([&] { return !firstModel->isComposingSmartActions(); }));
    QVERIFY(visibleText(panel, QStringLiteral("Article")));
    // The first capture's panel was grown and moved, and then closed halfway through its fade.
    panel->setGeometry(panel->geometry().translated(40, 60));
    panel->setOpacity(0.4);
    QPointer<QQuickItem> firstView = viewOf(panel);
    presenter->dismissAllSurfaces();

    // The next capture's suggestions are still on their way.
    Gate suggestionsHeld;
    // The gate keeps the new capture composing, so any "Article" text still visible could only be
    // left from the first capture.
    m_processing.selector->script.gate = &suggestionsHeld;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRectF selection((screen.width() - 200) / 2.0, (screen.height() - 100) / 2.0, 200, 100);
    presenter->presentProcessingPanel({sampleCapture(200, 120), selection, {}});
    QCOMPARE(panelOf(*presenter), panel);
    QVERIFY(panel->isVisible());
    // A window reused after a cut-short fade must come back fully opaque.
    QCOMPARE(panel->opacity(), 1.0);
    QVERIFY(waitUntil([&] { return firstView.isNull() && firstModel.isNull(); }));
    QQuickItem *view = viewOf(panel);
    QVERIFY(view);
    QCOMPARE(view->property("viewModel").value<QObject *>(), presenter->processingContent());
    QVERIFY(!visibleText(panel, QStringLiteral("Article")));
    // It shows the new capture, over the new selection.
    QVERIFY(findItem(view, [](QQuickItem *item) { return item->property("sourceSize").toSize() == QSize(200, 120); }));
    QTest::qWait(20); // the re-centring after the first layout
    QVERIFY(qAbs(panel->geometry().center().x() - Geometry::toQtRect(selection).center().x()) <= 1);
    // The gate is opened before dismissing, so the selector is not left waiting.
    suggestionsHeld.open();
    presenter->dismissAllSurfaces();
}

void SurfacePresentationTest::aFadeEndsOnlyItsOwnCapture()
{
    const auto presenter = makePresenter();
    presenter->presentProcessingPanel({sampleCapture(), QRectF(100, 100, 300, 200), {}});
    QQuickWindow *panel = panelOf(*presenter);
    // The task is held in a local for the rest of the test.
    QCoro::Task<> fading = presenter->fadeOutProcessingPanel(panel);
    // A third of the fade duration puts the first fade midway when the next capture arrives.
    QTest::qWait(SurfacePresentationService::fadeOutDurationMilliseconds / 3);

    // The next capture comes while the first panel fades: it is shown whole and stays.
    presenter->presentProcessingPanel({sampleCapture(), QRectF(300, 300, 200, 100), {}});
    QObject *second = presenter->processingContent();
    // Waiting the full fade plus 100 ms means the first fade would have ended by now. The second
    // capture must still be shown, whole and opaque.
    QTest::qWait(SurfacePresentationService::fadeOutDurationMilliseconds + 100);
    QCOMPARE(presenter->processingContent(), second);
    QCOMPARE(panelOf(*presenter), panel);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->opacity(), 1.0);

    // Its own fade closes it.
    QCoro::Task<> fadingSecond = presenter->fadeOutProcessingPanel(panel);
    QVERIFY(waitUntil([&] { return !presenter->processingPanel(); }));
    QVERIFY(!panel->isVisible());
}

void SurfacePresentationTest::preparingDrawsThePanelUnseenAndStartsNothing()
{
    auto presenter = makePresenter();
    // Clearing the journal makes copied() reflect only this test.
    m_processing.journal.clear();
    // The presenter takes the idle view model by move. QPointer only observes it, to see when it
    // is deleted.
    std::shared_ptr<ScreenshotProcessingViewModel> idle = ScreenshotProcessingViewModel::createIdle(m_processing.services());
    QPointer<ScreenshotProcessingViewModel> idleModel = idle.get();
    presenter->prepareProcessingPanel(std::move(idle));
    // Preparing shows nothing. Every top-level window, including any left hidden by earlier tests,
    // must be invisible.
    QVERIFY(!presenter->processingPanel());
    QVERIFY(!presenter->processingContent());
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    for (const QWindow *window : windows)
        QVERIFY(!window->isVisible());
    QTest::qWait(20);
    // Preparing starts no capture work: after a turn of the event loop, nothing has been put on
    // the clipboard.
    QVERIFY(m_processing.copied().isEmpty());

    // The first capture then opens as usual.
    presenter->presentProcessingPanel({sampleCapture(), QRectF(200, 200, 400, 200), {}});
    QQuickWindow *panel = panelOf(*presenter);
    QVERIFY(panel && panel->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    QCOMPARE(viewOf(panel)->property("viewModel").value<QObject *>(), presenter->processingContent());
    presenter->dismissAllSurfaces();
    // The idle view model goes with the window.
    presenter.reset();
    QVERIFY(waitUntil([&] { return idleModel.isNull(); }));
}

void SurfacePresentationTest::aPreparedViewShowsEveryCaptureAndNothingOfThePrevious()
{
    const auto presenter = makePresenter();
    std::shared_ptr<ScreenshotProcessingViewModel> idle = ScreenshotProcessingViewModel::createIdle(m_processing.services());
    QPointer<ScreenshotProcessingViewModel> idleModel = idle.get();
    // Preparing first means the view already exists when the first capture is presented, and is
    // then bound to that capture's view model.
    presenter->prepareProcessingPanel(std::move(idle));

    presenter->presentProcessingPanel({sampleCapture(640, 400), QRectF(100, 100, 300, 200), {}});
    QQuickWindow *panel = panelOf(*presenter);
    QVERIFY(panel && panel->isVisible());
    QPointer<QQuickItem> view = viewOf(panel);
    QVERIFY(view);
    QPointer<ScreenshotProcessingViewModel> firstModel = viewModelOf(*presenter);
    QCOMPARE(view->property("viewModel").value<QObject *>(), firstModel.data());
    QVERIFY(waitUntil([&] { return !firstModel->isComposingSmartActions(); }));
    QVERIFY(visibleText(panel, QStringLiteral("Article")));

    // Closed: the view rests on the idle view model, and the capture's goes.
    presenter->dismissAllSurfaces();
    QVERIFY(!panel->isVisible());
    QVERIFY(view);
    // After closing, the view stays alive, now bound to the idle view model, while the capture's
    // own view model is deleted.
    QCOMPARE(view->property("viewModel").value<QObject *>(), idleModel.data());
    QVERIFY(waitUntil([&] { return firstModel.isNull(); }));
    QVERIFY(!visibleText(panel, QStringLiteral("Article")));

    // The next capture, its suggestions still on their way, is shown by the same view over its
    // own view model only, fitted to it, over its selection.
    Gate suggestionsHeld;
    m_processing.selector->script.gate = &suggestionsHeld;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRectF selection((screen.width() - 200) / 2.0, (screen.height() - 100) / 2.0, 200, 100);
    presenter->presentProcessingPanel({sampleCapture(200, 120), selection, {}});
    QCOMPARE(panelOf(*presenter), panel);
    QVERIFY(panel->isVisible());
    // The very same view object shows the next capture; the window builds no new one.
    QCOMPARE(viewOf(panel), view.data());
    QCOMPARE(view->property("viewModel").value<QObject *>(), presenter->processingContent());
    QVERIFY(!visibleText(panel, QStringLiteral("Article")));
    QVERIFY(findItem(view, [](QQuickItem *item) { return item->property("sourceSize").toSize() == QSize(200, 120); }));
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    QTest::qWait(20); // the re-centring after the first layout
    // The re-bound view sets the window's size, just as a newly built view would.
    QCOMPARE(panel->size(), QSizeF(view->implicitWidth(), view->implicitHeight()).toSize());
    QVERIFY(qAbs(panel->geometry().center().x() - Geometry::toQtRect(selection).center().x()) <= 1);
    suggestionsHeld.open();
    presenter->dismissAllSurfaces();
}

// Everything the view keeps of its own between bindings (what is typed, scrolled, selected, focused,
// pointed at, pressed, popped up or animated) is left with the capture that did it.
void SurfacePresentationTest::aPreparedViewCarriesNoStateOfItsOwnToTheNextCapture()
{
    const auto presenter = makePresenter();
    presenter->prepareProcessingPanel(ScreenshotProcessingViewModel::createIdle(m_processing.services()));
    // Sixty lines, each followed by a blank line, make the answer taller than the 400 that
    // answerArea asks for, so it scrolls.
    QString longAnswer;
    for (int line = 1; line <= 60; ++line)
        longAnswer += QStringLiteral("Line %1 of a long answer.\n\n").arg(line);
    // longAnswer is captured by value, so the fallback outlives the loop's local string.
    m_processing.assistant->script.fallback = [longAnswer] { return longAnswer; };

    // The first capture: asked, answered at length, scrolled, selected, focused, then a second
    // question typed and left unsent, the pointer resting on a pressed button with its tool tip up.
    presenter->presentProcessingPanel({sampleCapture(640, 400), QRectF(100, 100, 300, 200), {}});
    QQuickWindow *panel = panelOf(*presenter);
    QVERIFY(panel && QTest::qWaitForWindowExposed(panel));
    QQuickItem *view = viewOf(panel);
    ScreenshotProcessingViewModel *first = viewModelOf(*presenter);
    QVERIFY(waitUntil([&] { return !first->isComposingSmartActions(); }));
    first->performQuickAction(QuickAction::askAI);
    first->setAskAIPrompt(QStringLiteral("What is it?"));
    first->submitAskAIPrompt();
    QVERIFY(waitUntil([&] { return first->isAskAIResponseReady(); }));
    // Only the long answer's flickable matches, because the content height must exceed 400.
    auto answerArea = [&] {
        return findItem(view, [](QQuickItem *item) {
            return item->isVisible() && item->inherits("QQuickFlickable") && item->property("contentHeight").toReal() > 400;
        });
    };
    QVERIFY(waitUntil([&] { return answerArea() && panel->height() > 300; }));
    QQuickItem *answer = answerArea();
    // Scrolls the answer 200 down. The next capture's answer must start back at 0.
    answer->setProperty("contentY", 200);
    QQuickItem *answerText = findItem(answer, [](QQuickItem *item) { return item->inherits("QQuickTextEdit") && item->isVisible(); });
    QVERIFY(answerText);
    // Calls the text edit's invokable select(start, end) to select its first 20 characters.
    QMetaObject::invokeMethod(answerText, "select", Q_ARG(int, 0), Q_ARG(int, 20));
    answerText->forceActiveFocus();
    QVERIFY(!answerText->property("selectedText").toString().isEmpty());
    QQuickItem *field = findItem(view, [](QQuickItem *item) { return item->inherits("QQuickTextField") && item->isVisible(); });
    QVERIFY(field);
    field->forceActiveFocus();
    // The prompt is cleared first, so askAIPrompt holds exactly the six typed keys.
    first->setAskAIPrompt(QString());
    for (const char key : {'u', 'n', 's', 'e', 'n', 't'})
        QTest::keyClick(panel, key);
    QCOMPARE(first->askAIPrompt(), QStringLiteral("unsent"));
    QQuickItem *copy = findItem(view, [](QQuickItem *item) {
        return item->isVisible() && item->property("helpText").toString() == QLatin1String("Copy answer");
    });
    QVERIFY(copy);
    // The copy button's centre in scene coordinates, which for a QQuickWindow are also window
    // coordinates.
    const QPoint onCopy = copy->mapToScene(QPointF(copy->width() / 2, copy->height() / 2)).toPoint();
    QTest::mouseMove(panel, onCopy);
    // The button is pressed and never released until the very end of the test, so the pressed
    // state is still on the view when it closes.
    QTest::mousePress(panel, Qt::LeftButton, {}, onCopy);
    QVERIFY(copy->property("pressed").toBool());
    QVERIFY(copy->property("hovered").toBool());
    // Counts the visible children of the overlay. Returns 0 when there is no overlay.
    auto visiblePopups = [&] {
        // Popups show in the window's overlay, a child of its content item.
        const QQuickItem *overlay = findItem(panel->contentItem(), [](QQuickItem *item) { return item->inherits("QQuickOverlay"); });
        int count = 0;
        for (const QQuickItem *item : overlay ? overlay->childItems() : QList<QQuickItem *>())
            count += item->isVisible() ? 1 : 0;
        return count;
    };
    QVERIFY(waitUntil([&] { return visiblePopups() > 0; })); // the tool tip
    // Lists the class names of every descendant that is hovered or pressed. The list doubles as
    // the failure message.
    auto hovered = [&] {
        QStringList names;
        const QList<QObject *> objects = view->findChildren<QObject *>();
        for (const QObject *object : objects) {
            if (object->property("hovered").toBool() || object->property("pressed").toBool())
                names << QString::fromLatin1(object->metaObject()->className());
        }
        return names;
    };
    QVERIFY(!hovered().isEmpty());

    // Closed with all of that on it.
    presenter->dismissAllSurfaces();
    QVERIFY(!panel->isVisible());
    QTest::qWait(20);

    // The next capture opens away from the pointer and shows none of it.
    Gate suggestionsHeld;
    m_processing.selector->script.gate = &suggestionsHeld;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The new selection sits near the upper right, away from the earlier pointer spot.
    presenter->presentProcessingPanel({sampleCapture(200, 120), QRectF(screen.width() - 400, 60, 200, 100), {}});
    QCOMPARE(panelOf(*presenter), panel);
    QCOMPARE(viewOf(panel), view);
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    ScreenshotProcessingViewModel *second = viewModelOf(*presenter);
    // Checks that the new window does not cover the pointer's old spot, so no hover can return
    // from the real pointer.
    QVERIFY(!panel->geometry().contains(panel->mapToGlobal(onCopy)));
    QVERIFY2(hovered().isEmpty(), qPrintable(hovered().join(QLatin1Char(' '))));
    QCOMPARE(visiblePopups(), 0);
    QQuickItem *focused = panel->activeFocusItem();
    // Active focus may rest only on the view, on the content item, or nowhere.
    QVERIFY2(!focused || focused == view || focused == panel->contentItem(), focused ? focused->metaObject()->className() : "");
    QVERIFY(!answerArea());

    // Once it has its suggestions, nothing of it moves.
    suggestionsHeld.open();
    QVERIFY(waitUntil([&] { return !second->isComposingSmartActions(); }));
    QTest::qWait(20);
    const QList<QObject *> objects = view->findChildren<QObject *>();
    for (const QObject *object : objects) {
        // Once the suggestions have settled, no animation in the view may still be running.
        if (object->inherits("QQuickAbstractAnimation"))
            QVERIFY2(!object->property("running").toBool(), object->metaObject()->className());
    }

    // Its question field starts empty, with nothing to undo, and takes the keys.
    second->performQuickAction(QuickAction::askAI);
    QVERIFY(waitUntil([&] {
        return findItem(view, [](QQuickItem *item) { return item->inherits("QQuickTextField") && item->isVisible(); });
    }));
    field = findItem(view, [](QQuickItem *item) { return item->inherits("QQuickTextField") && item->isVisible(); });
    QVERIFY(field->property("text").toString().isEmpty());
    QVERIFY(field->hasActiveFocus());
    // canUndo being false shows the field's undo history did not come over from the first
    // capture's typing.
    QVERIFY(!field->property("canUndo").toBool());
    // Its answer starts at the top, with nothing selected.
    second->setAskAIPrompt(QStringLiteral("And this?"));
    second->submitAskAIPrompt();
    QVERIFY(waitUntil([&] { return second->isAskAIResponseReady() && answerArea(); }));
    answer = answerArea();
    QCOMPARE(answer->property("contentY").toReal(), 0.0);
    answerText = findItem(answer, [](QQuickItem *item) { return item->inherits("QQuickTextEdit") && item->isVisible(); });
    QVERIFY(answerText->property("selectedText").toString().isEmpty());
    // Releases the held button and restores a short answer for the assistant, so neither affects
    // later tests.
    QTest::mouseRelease(panel, Qt::LeftButton, {}, onCopy);
    m_processing.assistant->script.fallback = [] { return QStringLiteral("It is a report."); };
    presenter->dismissAllSurfaces();
}

// Taking the clipboard waits for the display server: the capture is put there after the panel's
// first frame, and also when the panel never draws one.
void SurfacePresentationTest::theCaptureIsCopiedOnceThePanelHasShown()
{
    const auto presenter = makePresenter();
    m_processing.journal.clear();
    presenter->presentProcessingPanel({sampleCapture(), QRectF(100, 100, 300, 200), {}});
    QQuickWindow *panel = panelOf(*presenter);
    QVERIFY(panel);
    bool drawn = false;
    // The connection is queued, so drawn becomes true only once the frame signal has been
    // delivered. When copied() turns non-empty, drawn being true shows the copy came after a
    // frame.
    connect(panel, &QQuickWindow::frameSwapped, this, [&] { drawn = true; }, Qt::QueuedConnection);
    // Checked right after presenting: nothing is copied before the first frame.
    QVERIFY(m_processing.copied().isEmpty());
    QVERIFY(waitUntil([&] { return !m_processing.copied().isEmpty(); }));
    QVERIFY(drawn);
    // The journal entry includes the size of the capture from sampleCapture(): 640 x 400.
    QCOMPARE(m_processing.copied(), QStringList{QStringLiteral("clipboard image(640x400)")});
    presenter->dismissAllSurfaces();

    // Closed before it could draw.
    m_processing.journal.clear();
    presenter->presentProcessingPanel({sampleCapture(), QRectF(100, 100, 300, 200), {}});
    // Closed at once, so no frame comes. The copy must still happen after the first-frame wait,
    // which is why the timeout is that wait plus 500 ms.
    presenter->dismissAllSurfaces();
    QVERIFY(m_processing.copied().isEmpty());
    QVERIFY(waitUntil([&] { return !m_processing.copied().isEmpty(); },
                      SurfacePresentationService::firstFrameWaitMilliseconds + 500));
    QCOMPARE(m_processing.copied(), QStringList{QStringLiteral("clipboard image(640x400)")});
}

void SurfacePresentationTest::imagePreviewFrame_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<QRectF>("screen");
    QTest::addColumn<QRect>("expected");
    // k = min(540 / 3000, 864 / 4000, 1) = 0.18.
    QTest::addRow("large image, shrunk") << QSize(4000, 3000) << QRectF(0, 0, 1440, 900) << QRect(352, 172, 736, 556);
    // k = 1, so the image stays 100 x 50 and the frame adds 16 to make 116 x 66. Centred, x =
    // (1440 - 116) / 2 = 662 and y = (900 - 66) / 2 = 417.
    QTest::addRow("small image, never enlarged") << QSize(100, 50) << QRectF(0, 0, 1440, 900) << QRect(662, 417, 116, 66);
    // The frame is centred on the screen's own origin: x = 1440 + (800 - 116) / 2 = 1782 and y =
    // (600 - 66) / 2 = 267.
    QTest::addRow("second screen") << QSize(100, 50) << QRectF(1440, 0, 800, 600) << QRect(1782, 267, 116, 66);
}

void SurfacePresentationTest::imagePreviewFrame()
{
    QFETCH(QSize, pixels);
    QFETCH(QRectF, screen);
    QFETCH(QRect, expected);
    // A static function with no window involved, compared exactly.
    QCOMPARE(SurfacePresentationService::imagePreviewFrame(pixels, screen, 0.6), expected);
}

QTEST_MAIN(SurfacePresentationTest)
#include "tst_surfacepresentation.moc"
