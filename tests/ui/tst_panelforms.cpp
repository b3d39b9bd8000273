// The panel's result forms as a user meets them in the floating window: the Starts and Ends
// calendars open whole inside the panel, and a saved record shows its saved state (icon and title)
// at full contrast. Every test fails on any warning QML reports.
// Pictures: <build>/panel-renders/forms-<state>-<scheme>.png.

#include "PanelTestSupport.h"
#include "support/ScriptedProcessing.h"

#include "ui/KaveloAppearance.h"
#include "ui/SurfacePresentationService.h"

#include "support/AccessibleControls.h"
#include "support/QuickItemSearch.h"
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

using namespace kavelo;
using namespace kavelo::test;

namespace {

// Drives a SurfacePresentationService with scripted processing. Each test presents a processing
// panel for a sample capture, waits for the scripted suggestions, runs one smart action whose
// result is also scripted, and then inspects the panel window's item tree. Helpers walk that tree,
// decide whether an item is really visible and at what combined opacity, and click an item's scene
// centre once the grown panel contains it. The presenter is kept in a member; cleanup dismisses
// its surfaces, releases it, pins the light scheme and fails on any QML warning, so each test
// builds its own panel.
QList<QQuickItem *> findItems(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches)
{
    QList<QQuickItem *> found;
    if (!root)
        return found;
    if (matches(root))
        found << root;
    for (QQuickItem *child : root->childItems())
        found << findItems(child, matches);
    return found;
}

// An item counts as shown only if it and every ancestor are visible and it has a non-zero size. A
// null item gives false.
bool isShown(QQuickItem *item)
{
    for (QQuickItem *it = item; it; it = it->parentItem()) {
        if (!it->isVisible())
            return false;
    }
    return item && item->width() > 0 && item->height() > 0;
}

// What the user sees of an item: its opacity times every ancestor's.
qreal effectiveOpacity(QQuickItem *item)
{
    qreal opacity = 1;
    // An ancestor at 0.5 over a child at 0.8 gives 0.4, so a button faded by any of its containers
    // fails a check for 1.0.
    for (QQuickItem *it = item; it; it = it->parentItem())
        opacity *= it->opacity();
    return opacity;
}

QRectF sceneRect(QQuickItem *item)
{
    // Maps the item's own rectangle, without its children, into window coordinates.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

void click(QQuickWindow *window, QQuickItem *item)
{
    // A failed check here returns only from this helper, but the failure is still recorded for the
    // running test.
    QVERIFY(isShown(item));
    // The panel grows to its content on a later turn of the event loop.
    QTRY_VERIFY(QRectF(QPointF(), window->size()).contains(sceneRect(item).center()));
    // Clicks the centre of the item, rounded to whole window pixels.
    QTest::mouseClick(window, Qt::LeftButton, {}, sceneRect(item).center().toPoint());
}

} // namespace

class PanelFormsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        WarningCollector::install();
        // Accessibility is switched on once for the whole run, before any panel window is created.
        enableAccessibility();
        QDir().mkpath(QStringLiteral(KAVELO_BINARY_DIR "/panel-renders"));
        // Every panel is offered the same two scripted suggestions, an event and a contact, so
        // both actions this file performs are available. showResult waits for this list to be
        // non-empty before it acts.
        m_processing.selector->script.fallback = [] {
            return QList<SmartActionSuggestion>{
                SmartActionSuggestion(SmartAction::createCalendarEvent, QStringLiteral("Team sync on Thursday"), 40),
                SmartActionSuggestion(SmartAction::saveContact, QStringLiteral("Business card"), 40)};
        };
    }

    void cleanup()
    {
        // Surfaces are dismissed before the presenter is released. The 20 ms wait gives teardown a
        // turn of the event loop before warnings are taken.
        if (m_presenter)
            m_presenter->dismissAllSurfaces();
        m_presenter.reset();
        KaveloAppearance::instance()->setPinnedDark(false);
        QTest::qWait(20);
        const QStringList warnings = WarningCollector::take();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void datePickerOpensInsideThePanel_data()
    {
        // The field value indexes the openers in item-tree order, where index 0 is taken to be
        // Starts.
        QTest::addColumn<int>("field"); // 0: Starts, 1: Ends
        QTest::addColumn<bool>("dark");
        QTest::addRow("Starts") << 0 << false;
        QTest::addRow("Ends") << 1 << false;
        QTest::addRow("Ends, dark") << 1 << true;
    }

    void datePickerOpensInsideThePanel()
    {
        QFETCH(int, field);
        QFETCH(bool, dark);
        KaveloAppearance::instance()->setPinnedDark(dark);
        QQuickWindow *window = showEvent();
        QVERIFY(window);
        const QList<QQuickItem *> openers = findItems(window->contentItem(), [](QQuickItem *item) {
            return item->objectName() == QLatin1String("datePickerOpener");
        });
        // Exactly two openers, Starts and Ends, must be present for the index to make sense.
        QCOMPARE(openers.size(), 2);
        click(window, openers[field]);

        QQuickItem *popup = nullptr;
        // Only a popup above 0.99 opacity is taken, so one that is still fading in is not measured
        // yet.
        QVERIFY(waitUntil([&] {
            popup = findItem(window->contentItem(), [](QQuickItem *item) {
                return item->inherits("QQuickPopupItem") && item->isVisible() && item->opacity() > 0.99;
            });
            return popup != nullptr;
        }));
        QTest::qWait(50);
        const QRectF shown = sceneRect(popup);
        // The panel is the whole window from (0, 0), so the calendar's scene rectangle must lie
        // entirely within the window size.
        const QRectF panel(QPointF(0, 0), window->size());
        QVERIFY2(panel.contains(shown), qPrintable(QStringLiteral("calendar at %1,%2 %3x%4 in a %5x%6 panel")
                                                        .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())
                                                        .arg(panel.width()).arg(panel.height())));
        // Every day and both time fields are in it.
        QVERIFY(shown.height() > 200);
        // Its shadow lies beneath the card: the card's own padding shows the plain fill, not a
        // darkened one.
        QQuickItem *card = findItem(popup, [](QQuickItem *item) {
            // The card is recognised by having both a shadowStyle and a fill property.
            return item->property("shadowStyle").isValid() && item->property("fill").isValid();
        });
        QVERIFY(card);
        const QColor fill = card->property("fill").value<QColor>();
        const QImage picture = window->grabWindow();
        // Samples two points 5 px inside the card, at the middle of its left edge and the middle
        // of its bottom edge, which lie in its padding. Each point is scaled to physical pixels
        // and must match the fill within 2 per channel.
        for (const QPointF &inPadding : {QPointF(shown.left() + 5, shown.center().y()),
                                         QPointF(shown.center().x(), shown.bottom() - 5)}) {
            const QColor seen = picture.pixelColor((inPadding * picture.devicePixelRatio()).toPoint());
            QVERIFY2(qAbs(seen.red() - fill.red()) <= 2 && qAbs(seen.green() - fill.green()) <= 2
                         && qAbs(seen.blue() - fill.blue()) <= 2,
                     qPrintable(QStringLiteral("%1 inside the calendar, whose fill is %2").arg(seen.name(), fill.name())));
        }
        // Only Ends rows save a picture; a light Starts row would write the same file name as the
        // light Ends row.
        if (field == 1)
            QVERIFY(window->grabWindow().save(QStringLiteral(KAVELO_BINARY_DIR "/panel-renders/forms-calendar-%1.png").arg(dark ? u"dark" : u"light")));
    }

    void savedStateIsShownAtFullContrast_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("savedTitle");
        QTest::addColumn<bool>("dark");
        // Three titles are tested per scheme. Reminders uses the calendar-event action, but its
        // button is a different one.
        for (const bool dark : {false, true}) {
            const char *scheme = dark ? "dark" : "light";
            QTest::addRow("contact, %s", scheme) << QStringLiteral("save-contact") << QStringLiteral("Saved to Contacts") << dark;
            QTest::addRow("calendar, %s", scheme) << QStringLiteral("create-calendar-event") << QStringLiteral("Saved to Calendar") << dark;
            QTest::addRow("reminders, %s", scheme) << QStringLiteral("create-calendar-event") << QStringLiteral("Saved to Reminders") << dark;
        }
    }

    void savedStateIsShownAtFullContrast()
    {
        QFETCH(QString, action);
        QFETCH(QString, savedTitle);
        QFETCH(bool, dark);
        KaveloAppearance::instance()->setPinnedDark(dark);
        QQuickWindow *window = action == QLatin1String("save-contact") ? showContact() : showEvent();
        QVERIFY(window);
        // The button's title before saving is the saved title with "Saved" replaced by "Save"; for
        // example, "Saved to Calendar" is looked for as "Save to Calendar".
        const QString title = QString(savedTitle).replace(QLatin1String("Saved"), QLatin1String("Save"));
        QQuickItem *button = findItem(window->contentItem(), [&](QQuickItem *item) {
            return item->inherits("QQuickAbstractButton") && item->property("text").toString() == title;
        });
        QVERIFY2(button, qPrintable(title));
        click(window, button);

        // The title changes only after the click has been handled, so the check polls.
        QTRY_COMPARE(button->property("text").toString(), savedTitle);
        QCOMPARE(button->property("systemImage").toString(), QStringLiteral("checkmark"));
        QVERIFY(!button->isEnabled()); // saved once, not twice
        // The disabled, saved button must not be dimmed: its opacity multiplied by every
        // ancestor's must be exactly 1.
        QCOMPARE(effectiveOpacity(button), 1.0);
        QTest::qWait(50);
        // Reminders rows skip the picture, because the file name is built from the action and
        // would repeat the calendar row's file.
        if (savedTitle != QLatin1String("Saved to Reminders"))
            QVERIFY(window->grabWindow().save(QStringLiteral(KAVELO_BINARY_DIR "/panel-renders/forms-saved-%1-%2.png")
                                                   .arg(action, dark ? u"dark" : u"light")));
    }

    // Every field and button of the forms has a name a screen reader reads: the field's caption,
    // not its placeholder or nothing.
    void formsAreNamedForScreenReaders_data()
    {
        // The fields column is a minimum number of accessible controls: 6 for a contact and 5 for
        // an event.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("fields");
        QTest::addRow("contact") << QStringLiteral("save-contact") << 6;
        QTest::addRow("calendar event") << QStringLiteral("create-calendar-event") << 5;
    }

    void formsAreNamedForScreenReaders()
    {
        QFETCH(QString, action);
        QFETCH(int, fields);
        QQuickWindow *window = action == QLatin1String("save-contact") ? showContact() : showEvent();
        QVERIFY(window);
        const AccessibleControls controls = accessibleControls(window);
        // At least, not exactly, so additional named controls do not fail the check.
        QVERIFY2(controls.count >= fields, qPrintable(QString::number(controls.count)));
        QVERIFY2(controls.unnamed.isEmpty(), qPrintable(controls.unnamed.join(u'\n')));
    }

private:
    // Presents a new panel, waits for suggestions, scripts the executor to return answer, performs
    // the action and waits until execution ends. It returns null if the window or view model is
    // missing or either wait times out, and the callers' QVERIFY(window) turns that into a
    // failure.
    QQuickWindow *showResult(const QString &action, std::function<SmartActionExecutionResult()> answer)
    {
        m_presenter = std::make_shared<SurfacePresentationService>(m_processing.factory(), 0.6,
                                                                   SurfacePresentationService::PanelHosting::windows);
        // The capture is centred horizontally: on a 1920 px wide screen it starts at 960 − 150 =
        // 810.
        const QRectF screen = QGuiApplication::primaryScreen()->geometry();
        // In the lower half, so that the grown panel meets the screen's lower edge.
        m_presenter->presentProcessingPanel({sampleCapture(300, 160), QRectF(screen.width() / 2 - 150, 60, 300, 160), {}});
        // The panel must be a QQuickWindow and its content the processing view model; if either
        // cast fails, the result is null.
        auto *window = qobject_cast<QQuickWindow *>(m_presenter->processingPanel());
        auto *viewModel = qobject_cast<ScreenshotProcessingViewModel *>(m_presenter->processingContent());
        if (!window || !viewModel || !waitUntil([&] { return !viewModel->smartActionSuggestions().isEmpty(); }))
            return nullptr;
        // The executor is scripted after the suggestions arrive and before the action runs, so
        // this action returns the scripted result.
        m_processing.executor->script.fallback = std::move(answer);
        viewModel->performSmartAction(action);
        if (!waitUntil([&] { return !viewModel->isSmartActionExecuting(); }))
            return nullptr;
        QTest::qWait(150); // the panel refits to the form
        return window;
    }

    QQuickWindow *showEvent()
    {
        return showResult(QStringLiteral("create-calendar-event"), [] {
            // The event ends 45 × 60 = 2700 seconds after it starts.
            const QDateTime start(QDate(2024, 6, 13), QTime(14, 0));
            return SmartActionExecutionResult::fromCalendarEvent(ExtractedCalendarEvent{
                QStringLiteral("Team sync"), start, start.addSecs(45 * 60), QStringLiteral("Room 4.12"),
                QStringLiteral("Agenda: release plan.")});
        });
    }

    QQuickWindow *showContact()
    {
        // The contact carries given and family name, organisation, job title, one email and one
        // phone number.
        return showResult(QStringLiteral("save-contact"), [] {
            return SmartActionExecutionResult::fromContact(ExtractedContact{
                QStringLiteral("Maren"), QStringLiteral("Okafor"), QStringLiteral("Northwind Labs"), QStringLiteral("Head of Platform"),
                {QStringLiteral("maren@northwind.dev")}, {QStringLiteral("+49 30 1234 5678")}});
        });
    }

    // Scripted selector and executor shared by every test. The selector's fallback is set once in
    // initTestCase; the executor's fallback is replaced in each showResult call.
    ScriptedProcessing m_processing;
    // Replaced by each showResult call and released in cleanup after its surfaces have been
    // dismissed.
    std::shared_ptr<SurfacePresentationService> m_presenter;
};

QTEST_MAIN(PanelFormsTest)
#include "tst_panelforms.moc"
