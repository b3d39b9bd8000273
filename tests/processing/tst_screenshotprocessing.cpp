// The processing panel's state machine with scripted collaborators: every service is an interface,
// so each double answers (or fails) exactly as a test scripts it, optionally holding its answer
// until the test opens a gate. A journal records the view model's property changes and the calls
// the doubles receive, in the order they happen.

#include "ai/SmartActionExecutionError.h"
#include "api/APIClientError.h"
#include "core/AppNotifications.h"
#include "integrations/FileWritingError.h"
#include "integrations/ScreenshotSavingError.h"
#include "integrations/SettingsStorageService.h"
#include "platform/vision/TesseractTextEngine.h"
#include "processing/ScreenshotProcessingViewModel.h"
#include "support/ScriptedProcessing.h"
#include "support/StdoutCapture.h"
#include "support/TaskRunner.h"
#include "ui/SurfacePresentationService.h"
#include "vision/TextRecognitionError.h"
#include "vision/VisionTextRecognitionService.h"

#include <QCoro/QCoroQml>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QAbstractItemModel>
#include <QTest>
#include <QThread>

#include <functional>

using namespace kavelo;
using namespace kavelo::test;

// A data-table cell: the executor's result has no empty state of its own.
struct ScriptedResult
{
    // The optional gives a data-table cell an empty state that the executor's result type lacks.
    // Each row shown here fills it, and the tests read it with *result.value.
    std::optional<SmartActionExecutionResult> value;
};

// Registering SmartAction and ScriptedResult with the meta-type system lets QTest::addColumn and
// QFETCH carry them as data-table cell types.
Q_DECLARE_METATYPE(kavelo::SmartAction)
Q_DECLARE_METATYPE(ScriptedResult)

namespace {

// Shows whatever panel and content the test sets; records fades and previews.
struct ScriptedPresenter : SurfacePresenter
{
    // Points at the harness journal. The Harness constructor sets it before any override can run,
    // and each recording override writes through it.
    QStringList *journal;
    // processingPanel() returns this. The harness sets it to the view model after creation. Tests
    // set it to null to act out a closed panel, or to another object to act out a later capture's
    // panel.
    QObject *panel = nullptr;
    QObject *content = nullptr;
    // Only records the call, so a test can see when and whether every surface was dismissed.
    void dismissAllSurfaces() override { *journal << QStringLiteral("dismiss"); }
    // Does nothing: the harness builds the view model through the factory itself, so nothing is
    // presented by this double.
    void presentProcessingPanel(const ScreenshotProcessingContext &) override {}
    QObject *processingPanel() const override { return panel; }
    QObject *processingContent() const override { return content; }
    // Journals "fade panel" only when the faded object is the panel this double currently shows,
    // and "fade other" otherwise. The coroutine finishes at once, so a fade takes no time here.
    QCoro::Task<> fadeOutProcessingPanel(QObject *faded) override
    {
        *journal << (faded == panel ? QStringLiteral("fade panel") : QStringLiteral("fade other"));
        co_return;
    }
    // Records only the image size, for example "preview(30x10)". Tests compare these sizes to tell
    // the capture (40x20) from a result image.
    void presentImagePreview(const QImage &image) override
    {
        *journal << QStringLiteral("preview(%1x%2)").arg(image.width()).arg(image.height());
    }
    // Each notice is journaled with its text after a fixed prefix, so notices stay apart from the
    // other entries.
    void presentCaptureNotice(const QString &text) override { *journal << QStringLiteral("notice: ") + text; }
};

// Writes "name=value" into the journal whenever the property's change signal fires.
class PropertyWatcher : public QObject
{
    Q_OBJECT
public:
    // Watches one property that is chosen by name at run time, so it connects the notify signal to
    // changed() by meta-object index rather than by a typed signal.
    PropertyWatcher(QObject *object, QMetaProperty property, QStringList *journal)
        : m_object(object)
        , m_property(property)
        , m_journal(journal)
    {
        // indexOfSlot expects the normalized signature, so the name must be written exactly as
        // "changed()".
        const int slot = metaObject()->indexOfSlot("changed()");
        QMetaObject::connect(object, property.notifySignalIndex(), this, slot);
    }

public Q_SLOTS:
    // Reads the property's value when the signal fires, rather than taking any signal argument, so
    // an entry shows the state right after the change. An example is
    // "isComposingSmartActions=false".
    void changed() { *m_journal << QStringLiteral("%1=%2").arg(QLatin1String(m_property.name()), text(m_property.read(m_object))); }

private:
    // Turns a value into compact journal text. A bool becomes true or false, a list model becomes
    // its row ids, and a map becomes its "case" or its key set. Anything else goes through
    // QVariant::toString.
    static QString text(const QVariant &value)
    {
        // Bool values are written as the words true and false, which is how the expected journals
        // spell them.
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        // A list model (the suggestions) as the identifiers of its rows.
        if (const auto *model = qobject_cast<QAbstractItemModel *>(value.value<QObject *>())) {
            // Finds the role number whose name is "actionId", so each row prints its action id.
            // Two suggestions print as "[extract-code,summarize-text]". If no role had that name,
            // QHash::key would return 0.
            const int actionRole = model->roleNames().key(QByteArrayLiteral("actionId"));
            QStringList items;
            for (int row = 0; row < model->rowCount(); ++row)
                items << model->index(row, 0).data(actionRole).toString();
            // Joins the ids with commas inside brackets, so an empty model prints "[]".
            return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
        }
        // Error maps go through this branch. A map with a "case" key prints only that case, for
        // example "quotaExceeded".
        if (value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            if (map.contains(QStringLiteral("case")))
                return map.value(QStringLiteral("case")).toString();
            // Without a "case", the map prints its keys in braces. A cleared error (an empty map)
            // therefore prints "{}", as the retry expectations show.
            return QLatin1Char('{') + map.keys().join(QLatin1Char(',')) + QLatin1Char('}');
        }
        // Strings and action ids print as they are. A cleared value prints nothing after "=", as
        // in "executingSmartAction=".
        return value.toString();
    }

    // Not owned. The harness drops every watcher before it releases the view model.
    QObject *m_object;
    // Kept so changed() can read the value and name the entry.
    QMetaProperty m_property;
    // Points into the shared harness journal, so the watcher's entries interleave with the
    // doubles' calls in the order they happen.
    QStringList *m_journal;
};

// The properties whose changes the journal follows: the state itself, not what is derived from it.
const QStringList watchedProperties = {
    QStringLiteral("shouldShowPromptInput"),      QStringLiteral("askAIPrompt"),
    QStringLiteral("isAskAIResponseProcessing"),  QStringLiteral("isAskAIResponseReady"),
    QStringLiteral("askAIResponse"),              QStringLiteral("isComposingSmartActions"),
    QStringLiteral("isSmartActionExecuting"),     QStringLiteral("smartActionSuggestions"),
    QStringLiteral("executingSmartAction"),       QStringLiteral("isSmartActionBadgeVisible"),
    QStringLiteral("smartActionResults"),         QStringLiteral("lastExecutedSmartAction"),
    QStringLiteral("shouldDisplaySmartActionResult"), QStringLiteral("textRecognitionState"),
    QStringLiteral("processingError"),
};

// Builds a recognizer answer with one line holding the text. An empty text gives no lines at all,
// which the tests use for "nothing recognized". Each line gets a fresh UUID and fixed confidence
// and bounds.
TextRecognitionResult recognition(const QString &text)
{
    TextRecognitionResult result;
    if (!text.isEmpty())
        result.recognizedTextLines << RecognizedTextLine{QUuid::createUuid(), text, 0.9f, QRectF(0.1, 0.4, 0.5, 0.1)};
    return result;
}

// Wraps each action in a suggestion with the same fixed text and number. Only the action ids
// matter to the journal, which prints suggestions as their ids.
QList<SmartActionSuggestion> suggestions(const QList<SmartAction> &actions)
{
    QList<SmartActionSuggestion> list;
    // SmartAction is taken by value, so each suggestion gets its own copy of the action.
    for (const SmartAction action : actions)
        list << SmartActionSuggestion(action, QStringLiteral("found"), 40);
    return list;
}

// QTest::qWaitFor keeps processing events while it polls, so the view model's queued work and
// coroutines move on during the wait. It returns false when the time runs out, and each caller
// wraps the call in QVERIFY. The default limit is 5000 ms.
bool waitFor(const std::function<bool()> &condition, int timeoutMilliseconds = 5000)
{
    return QTest::qWaitFor(condition, timeoutMilliseconds);
}

// One capture's view model over scripted doubles.
struct Harness : kavelo::test::ScriptedProcessing
{
    // Shared with the view model through create(). autoHiding resets the harness's pointer to
    // check the case where the presenter no longer exists.
    std::shared_ptr<ScriptedPresenter> presenter = std::make_shared<ScriptedPresenter>();
    // The harness holds this pointer. lettingGoWhileARequestHangs resets it and expects the view
    // model to be destroyed at that moment, so tests keep only references or weak pointers.
    std::shared_ptr<ScreenshotProcessingViewModel> viewModel;
    // One watcher per watched property, created in create(). Cleared before the view model is
    // released.
    std::vector<std::unique_ptr<PropertyWatcher>> watchers;
    // A 40x20 white capture. Its size appears in entries such as "clipboard image(40x20)", so a
    // test can tell the capture from a result image.
    QImage image;

    // Defaults to auto-copying the image. Each double gets a fallback answer that is used whenever
    // a test has not queued one of its own. Tests then override only what a row needs.
    Harness(CaptureAutoCopyOption option = CaptureAutoCopyOption::image)
        : ScriptedProcessing(option)
    {
        // Every writer shares the base class's journal: the presenter, the doubles and the
        // watchers. That single list is what lets the tests check order across services.
        presenter->journal = &journal;
        // By default every capture reads "Hello". The selector and assistant expectations
        // therefore show "Hello" as the text they receive.
        recognizer->script.fallback = answering(recognition(QStringLiteral("Hello")));
        // Two suggestions by default. Tests that settle first expect
        // "[extract-code,summarize-text]" and a suggestion count of 2.
        selector->script.fallback = answering(suggestions({SmartAction::extractCode, SmartAction::summarizeText}));
        // A markdown answer "answer". A smart action run without a queued answer therefore opens
        // the result view and shows "answer".
        executor->script.fallback = answering(SmartActionExecutionResult::markdownResponse(QStringLiteral("answer")));
        assistant->script.fallback = answering(QStringLiteral("It says hello."));
        // Format_RGB32 with a white fill gives a defined image. Only its 40x20 size is checked.
        image = QImage(40, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
    }

    // The badge time and the auto-hide delay are in seconds. For example, 0.3 gives a badge of
    // about 300 ms, as badgeOfAnEarlierActionDoesNotHideALaterOne measures.
    ScreenshotProcessingViewModel &create(double badge = 5.0, double autoHide = 60.0)
    {
        // The capture rectangle has the image's size, and the capture time is now.
        ScreenshotProcessingContext context{image, QRectF(10, 10, 40, 20), QDateTime::currentDateTime()};
        // Right after the factory returns, recognition has not yet run, as startUp shows. Watchers
        // attached in the next lines therefore still catch the first "textRecognitionState" change
        // once the event loop turns.
        viewModel = ScreenshotProcessingViewModel::create(context, services(), presenter, badge, autoHide);
        // Making the view model the shown panel and content means its own fade request matches,
        // and the double journals "fade panel".
        presenter->panel = viewModel.get();
        presenter->content = viewModel.get();
        const QMetaObject *meta = viewModel->metaObject();
        // Each name from watchedProperties is looked up on the view model's meta-object, and one
        // watcher per property journals its changes.
        for (const QString &name : watchedProperties) {
            const QMetaProperty property = meta->property(meta->indexOfProperty(name.toLatin1().constData()));
            watchers.push_back(std::make_unique<PropertyWatcher>(viewModel.get(), property, &journal));
        }
        // Returns a reference. Ownership stays in the viewModel member, so callers must not
        // outlive the harness's pointer.
        return *viewModel;
    }

    // Recognition and the first composing are over.
    bool settle()
    {
        // Both "recognized" and "failed" count as done. The wait also needs the first composing to
        // end, whether it succeeded or failed. Returns false after the default 5 s.
        return waitFor([this] {
            return viewModel->textRecognitionState().kind() != TextRecognitionState::Kind::recognizing
                && !viewModel->isComposingSmartActions();
        });
    }

    bool executionDone()
    {
        // True at once if nothing is executing. Tests therefore call it only after
        // performSmartAction, which sets executing before it returns.
        return waitFor([this] { return !viewModel->isSmartActionExecuting(); });
    }

    // The journal from here on.
    QStringList takeJournal()
    {
        // Copies, then clears, so the next comparison sees only entries written after this call.
        QStringList taken = journal;
        journal.clear();
        return taken;
    }
};

} // namespace

// Each private slot is a QtTest function. A slot ending in _data fills the table that the slot of
// the same name reads with QFETCH, once per row.
class ScreenshotProcessingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void autoCopyOption_data();
    void autoCopyOption();
    void startUp_data();
    void startUp();
    void recognitionByTheRealRecognizer_data();
    void recognitionByTheRealRecognizer();
    void composingFailure_data();
    void composingFailure();
    void executionResultMapping_data();
    void executionResultMapping();
    void copiedCodeTwiceThenPreviewAndRegenerate();
    void cachedSummaryIsShownWithoutAnotherCall();
    void tapsWhileExecutingDoNothing();
    void executionFailure_data();
    void executionFailure();
    void badgeOfAnEarlierActionDoesNotHideALaterOne();
    void question_data();
    void question();
    void questionLandsWhileHidden();
    void autoHiding_data();
    void autoHiding();
    void autoHidingThroughTheSurfacePresenter();
    void resultOutputs_data();
    void resultOutputs();
    void quickActions_data();
    void quickActions();
    void recordSaves_data();
    void recordSaves();
    void observableFromQml();
    void lettingGoWhileARequestHangs_data();
    void lettingGoWhileARequestHangs();
};

// MARK: - Start-up

void ScreenshotProcessingTest::autoCopyOption_data()
{
    // An empty value means the key is never written, so the settings service finds no stored
    // option.
    QTest::addColumn<QString>("storedValue"); // "" = never set
    QTest::addColumn<QString>("recognizedText");
    QTest::addColumn<QStringList>("quickActions");
    QTest::addColumn<QStringList>("clipboard");

    // With image auto-copy, the quick actions leave out copy-image. With text they leave out
    // copy-text, and with nothing they show all four. So the action that is already done
    // automatically is not offered.
    const QStringList imageDefault{QStringLiteral("copy-text"), QStringLiteral("save"), QStringLiteral("ask-ai")};
    QTest::addRow("unset copies the image") << QString() << QStringLiteral("Hello") << imageDefault
                                            << QStringList{QStringLiteral("clipboard image(40x20)")};
    QTest::addRow("image copies the image") << QStringLiteral("image") << QStringLiteral("Hello") << imageDefault
                                            << QStringList{QStringLiteral("clipboard image(40x20)")};
    // A capitalized "Image" does not match "image", yet it still behaves as image. Unknown stored
    // strings fall back to copying the image.
    QTest::addRow("unknown value counts as image") << QStringLiteral("Image") << QStringLiteral("Hello") << imageDefault
                                                   << QStringList{QStringLiteral("clipboard image(40x20)")};
    QTest::addRow("text copies the text once recognized")
        << QStringLiteral("text") << QStringLiteral("Hello")
        << QStringList{QStringLiteral("copy-image"), QStringLiteral("save"), QStringLiteral("ask-ai")}
        << QStringList{QStringLiteral("clipboard text(Hello)")};
    // Text auto-copy with no recognized lines leaves the clipboard alone, so the expected
    // clipboard list is empty.
    QTest::addRow("text with nothing recognized copies nothing")
        << QStringLiteral("text") << QString()
        << QStringList{QStringLiteral("copy-image"), QStringLiteral("save"), QStringLiteral("ask-ai")} << QStringList();
    QTest::addRow("nothing copies nothing")
        << QStringLiteral("nothing") << QStringLiteral("Hello")
        << QStringList{QStringLiteral("copy-image"), QStringLiteral("copy-text"), QStringLiteral("save"),
                       QStringLiteral("ask-ai")}
        << QStringList();
}

void ScreenshotProcessingTest::autoCopyOption()
{
    QFETCH(QString, storedValue);
    QFETCH(QString, recognizedText);
    QFETCH(QStringList, quickActions);
    QFETCH(QStringList, clipboard);

    // The real preferences store over a temporary file: the raw strings are read as stored.
    QTemporaryDir directory;
    // A real QSettings over an INI file in the temporary directory. The stored string goes through
    // the real settings service's reading instead of a scripted value.
    auto userDefaults = std::make_unique<QSettings>(directory.filePath(QStringLiteral("kavelo.conf")), QSettings::IniFormat);
    if (!storedValue.isEmpty())
        userDefaults->setValue(QStringLiteral("capture-auto-copy-option"), storedValue);
    Harness harness;
    // Replaces the scripted settings before create(), since the view model reads the option when
    // it is built. The QSettings is moved in, so the service owns it.
    harness.settings = std::make_shared<SettingsStorageService>(std::move(userDefaults));
    // Each row decides what the recognizer finds, which drives the text auto-copy rows.
    harness.recognizer->script.fallback = answering(recognition(recognizedText));

    ScreenshotProcessingViewModel &viewModel = harness.create();
    QStringList ids;
    // Read right after creation and before settle(). The quick-action list follows from the stored
    // option alone, not from recognition.
    QuickActionListModel *quickActionModel = viewModel.quickActionModel();
    for (int row = 0; row < quickActionModel->rowCount(); ++row)
        ids << quickActionModel->index(row).data(QuickActionListModel::ActionRole).toString();
    QCOMPARE(ids, quickActions);
    // Text auto-copy happens only after recognition, so the clipboard entries are collected once
    // recognition and composing are over.
    QVERIFY(harness.settle());

    QStringList copies;
    // Only clipboard entries are kept, so property changes and selector calls do not affect this
    // comparison.
    for (const QString &line : std::as_const(harness.journal))
        if (line.startsWith(QLatin1String("clipboard")))
            copies << line;
    QCOMPARE(copies, clipboard);
}

void ScreenshotProcessingTest::startUp_data()
{
    QTest::addColumn<bool>("recognitionFails");
    QTest::addColumn<QString>("recognizedText");
    QTest::addColumn<QStringList>("expectedJournal");
    QTest::addColumn<QStringList>("expectedLog");
    QTest::addColumn<bool>("copyTextEnabled");

    // The expected order: recognition runs, its state changes, then the selector receives the
    // recognized text, then suggestions appear, and only then does composing end.
    QTest::addRow("text found") << false << QStringLiteral("Hello")
                                << QStringList{QStringLiteral("recognize"), QStringLiteral("textRecognitionState=recognized"),
                                               QStringLiteral("select(Hello)"),
                                               QStringLiteral("smartActionSuggestions=[extract-code,summarize-text]"),
                                               QStringLiteral("isComposingSmartActions=false")}
                                << QStringList() << true;
    // With no lines the state is still "recognized", and the selector gets an empty text,
    // journaled as "select()". Copy text stays disabled.
    QTest::addRow("no text found") << false << QString()
                                   << QStringList{QStringLiteral("recognize"), QStringLiteral("textRecognitionState=recognized"),
                                                  QStringLiteral("select()"),
                                                  QStringLiteral("smartActionSuggestions=[extract-code,summarize-text]"),
                                                  QStringLiteral("isComposingSmartActions=false")}
                                   << QStringList() << false;
    // A failed recognition still leads to composing, with empty text. It logs one line built from
    // a fixed prefix and the error description.
    QTest::addRow("recognition fails") << true << QString()
                                       << QStringList{QStringLiteral("recognize"), QStringLiteral("textRecognitionState=failed"),
                                                      QStringLiteral("select()"),
                                                      QStringLiteral("smartActionSuggestions=[extract-code,summarize-text]"),
                                                      QStringLiteral("isComposingSmartActions=false")}
                                       << QStringList{QStringLiteral("Text recognition failed: The image is broken.")}
                                       << false;
}

void ScreenshotProcessingTest::startUp()
{
    QFETCH(bool, recognitionFails);
    QFETCH(QString, recognizedText);
    QFETCH(QStringList, expectedJournal);
    QFETCH(QStringList, expectedLog);
    QFETCH(bool, copyTextEnabled);

    // Auto-copy is off, so no clipboard entry sits between the recognition and selection entries
    // in the expected journals.
    Harness harness(CaptureAutoCopyOption::nothing);
    // Every recognizer call in this row throws the invalidImage error instead of answering.
    if (recognitionFails)
        harness.recognizer->script.fallback = throwing<TextRecognitionResult>(
            TextRecognitionError(TextRecognitionError::Case::invalidImage, QStringLiteral("The image is broken.")));
    else
        harness.recognizer->script.fallback = answering(recognition(recognizedText));

    // Created before the factory runs, so anything printed from the start is captured. restore()
    // hands stdout back before the comparisons, so a failing QCOMPARE prints normally.
    StdoutCapture capture;
    ScreenshotProcessingViewModel &viewModel = harness.create();
    // Right after the factory returns: the skeleton shows, recognition has not run yet, and the
    // panel will hide itself unless touched.
    QCOMPARE(viewModel.textRecognitionStateName(), QStringLiteral("recognizing"));
    QVERIFY(viewModel.isComposingSmartActions());
    QVERIFY(viewModel.isQuickActionLoading(QuickAction::copyText));
    QVERIFY(!viewModel.isQuickActionEnabled(QuickAction::copyText));
    // The recognizer is called only once control returns to the event loop. That is also why
    // create() can attach its watchers after the factory and still see the first change.
    QCOMPARE(harness.recognizer->calls, 0);
    QVERIFY(viewModel.isAutoHidingPending());

    // settle() runs the event loop, so recognition and the first composing happen here.
    QVERIFY(harness.settle());
    const QStringList log = capture.lines();
    capture.restore();

    QCOMPARE(harness.takeJournal(), expectedJournal);
    QCOMPARE(log, expectedLog);
    QCOMPARE(harness.recognizer->calls, 1);
    // The selector is called exactly once, and it receives the full list from
    // offeredSmartActions(), which holds 10 actions.
    QCOMPARE(harness.selector->offered, QList<QList<SmartAction>>{offeredSmartActions()});
    QCOMPARE(harness.selector->offered.first().size(), 10);
    QVERIFY(!viewModel.isQuickActionLoading(QuickAction::copyText));
    // Copy text is enabled only when something was recognized, so it depends on the row.
    QCOMPARE(viewModel.isQuickActionEnabled(QuickAction::copyText), copyTextEnabled);
    // Stays empty both when nothing is found and when recognition fails.
    QCOMPARE(viewModel.recognizedText(), recognizedText);
}

void ScreenshotProcessingTest::recognitionByTheRealRecognizer_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("recognizedText");
    QTest::addColumn<bool>("logsFailure");

    // A real image from the fixtures directory. The expected text keeps the recognizer's line
    // break between its two lines.
    QTest::addRow("dark capture") << QStringLiteral("text-dark.png") << QStringLiteral("recognized")
                                  << QStringLiteral("Invoice 4711 paid\nTotal 58.90") << false;
    // This file is expected to end in the "failed" state with one logged line and no text.
    QTest::addRow("unreadable capture") << QStringLiteral("truncated.png") << QStringLiteral("failed") << QString() << true;
}

void ScreenshotProcessingTest::recognitionByTheRealRecognizer()
{
    QFETCH(QString, file);
    QFETCH(QString, state);
    QFETCH(QString, recognizedText);
    QFETCH(bool, logsFailure);

    // Tesseract works off the main thread inside the recognizer; the view model's changes still
    // happen on the main thread and in the same order as with any other recognizer.
    Harness harness(CaptureAutoCopyOption::text);
    // Replaces the harness image before the context below is built from it.
    harness.image = QImage(QStringLiteral(KAVELO_FIXTURES_DIR "/vision/") + file);
    // The scripted recognizer is released. The copied services then get the real recognizer in its
    // place.
    harness.recognizer.reset();
    // Default configuration over the process-wide Tesseract engine.
    auto recognizer = std::make_shared<VisionTextRecognitionService>(TextRecognitionConfiguration(),
                                                                     TesseractTextEngine::processWide());
    ProcessingServices services = harness.services();
    services.textRecognizer = recognizer;
    // The capture rectangle the view model receives with the fixture image.
    ScreenshotProcessingContext context{harness.image, QRectF(0, 0, 420, 140), QDateTime::currentDateTime()};

    StdoutCapture capture;
    // Built directly rather than through harness.create(), so no watchers exist. The journal gets
    // only the state entries from the connection below and the doubles' calls.
    auto viewModel = ScreenshotProcessingViewModel::create(context, services, harness.presenter, 5.0, 60.0);
    QThread *changedOn = nullptr;
    // DirectConnection runs the lambda in the thread that emits the signal. Recording
    // currentThread therefore shows which thread changed the state, and the test compares it with
    // the application's main thread.
    QObject::connect(viewModel.get(), &ScreenshotProcessingViewModel::textRecognitionStateChanged, viewModel.get(),
                     [&] {
                         changedOn = QThread::currentThread();
                         harness.journal << QStringLiteral("textRecognitionState=") + viewModel->textRecognitionStateName();
                     }, Qt::DirectConnection);
    // Real recognition can be slow, so the limit is 60 s. Composing ends only after recognition,
    // so this one wait covers both.
    QVERIFY(waitFor([&] { return !viewModel->isComposingSmartActions(); }, 60'000));
    const QStringList log = capture.lines();
    capture.restore();

    QCOMPARE(changedOn, QCoreApplication::instance()->thread());
    QCOMPARE(viewModel->textRecognitionStateName(), state);
    QCOMPARE(viewModel->recognizedText(), recognizedText);
    QStringList expected{QStringLiteral("textRecognitionState=") + state};
    if (!recognizedText.isEmpty())
        expected << QStringLiteral("clipboard text(%1)").arg(recognizedText);
    expected << QStringLiteral("select(%1)").arg(recognizedText);
    QCOMPARE(harness.journal, expected);
    // A failure logs exactly one line. "Text recognition failed: " is 25 characters long, so a
    // length above 25 proves a description follows the prefix.
    QCOMPARE(log.size(), logsFailure ? 1 : 0);
    if (logsFailure)
        QVERIFY2(log.first().startsWith(QLatin1String("Text recognition failed: ")) && log.first().size() > 25,
                 qPrintable(log.first()));
}

void ScreenshotProcessingTest::composingFailure_data()
{
    // When quota is true the selector throws tooManyRequests. That is shown as the fixed
    // monthly-limit message with no retry. Any other error is shown through its own description
    // and can be retried.
    QTest::addColumn<bool>("quota");
    QTest::addColumn<QString>("errorCase");
    QTest::addColumn<QString>("shownMessage");
    QTest::addColumn<bool>("canRetry");

    // The expected message is built from the same error case the test throws, so the two
    // descriptions match.
    const APIClientError unauthorized(APIClientError::Case::unauthorized);
    QTest::addRow("allowance used up") << true << QStringLiteral("quotaExceeded")
                                       << QStringLiteral("Monthly limit for smart actions and Ask AI was exceeded. It resets at the start of next month.")
                                       << false;
    QTest::addRow("other failure") << false << QStringLiteral("suggestionsComposingFailed") << unauthorized.description()
                                   << true;
}

void ScreenshotProcessingTest::composingFailure()
{
    QFETCH(bool, quota);
    QFETCH(QString, errorCase);
    QFETCH(QString, shownMessage);
    QFETCH(bool, canRetry);

    // Must match the row's quota flag, since the expected log and message come from this error.
    const APIClientError error(quota ? APIClientError::Case::tooManyRequests : APIClientError::Case::unauthorized);
    Harness harness(CaptureAutoCopyOption::nothing);
    // Only the first selector call throws. A retry then falls back to the two default suggestions.
    harness.selector->script.answers << throwing<QList<SmartActionSuggestion>>(error);

    StdoutCapture capture;
    ScreenshotProcessingViewModel &viewModel = harness.create();
    QVERIFY(harness.settle());
    const QStringList log = capture.lines();
    capture.restore();

    QCOMPARE(log, QStringList{QStringLiteral("Error selecting smart actions: ") + error.description()});
    // mid(2) skips "recognize" and the recognized-state change. Failed composing journals no
    // suggestions change. The error is set only after composing has ended.
    QCOMPARE(harness.takeJournal().mid(2), (QStringList{QStringLiteral("select(Hello)"),
                                                        QStringLiteral("isComposingSmartActions=false"),
                                                        QStringLiteral("processingError=") + errorCase}));
    QVERIFY(viewModel.smartActionSuggestions().isEmpty());
    // The shown error is a map. Its "message" is the user-facing text and its "canRetry" says
    // whether retry() will act.
    const QVariantMap shown = viewModel.processingErrorMap();
    QCOMPARE(shown.value(QStringLiteral("message")).toString(), shownMessage);
    QCOMPARE(shown.value(QStringLiteral("canRetry")).toBool(), canRetry);

    // Retry composes again only where the row offers it; the restarted step clears the error.
    viewModel.retry();
    // retry() cancels automatic hiding, whether or not it restarts anything.
    QVERIFY(!viewModel.isAutoHidingPending());
    if (canRetry) {
        // On retry, composing restarts and the error is cleared to "{}", both before the selector
        // is called again.
        QCOMPARE(harness.takeJournal(), (QStringList{QStringLiteral("isComposingSmartActions=true"),
                                                     QStringLiteral("processingError={}"), QStringLiteral("select(Hello)")}));
        QVERIFY(harness.settle());
        QCOMPARE(viewModel.smartActionSuggestions().size(), 2);
        QCOMPARE(harness.selector->calls, 2);
    } else {
        // Gives any queued work 20 ms to run. The selector still has one call and nothing is
        // journaled, so retry leaves a quota error in place.
        QTest::qWait(20);
        QCOMPARE(harness.selector->calls, 1);
        QVERIFY(harness.journal.isEmpty());
    }
}

// MARK: - Smart actions

void ScreenshotProcessingTest::executionResultMapping_data()
{
    QTest::addColumn<SmartAction>("action");
    QTest::addColumn<ScriptedResult>("result");
    QTest::addColumn<QStringList>("expectedJournal");
    QTest::addColumn<QString>("cachedKind"); // "" = nothing cached

    // The journal for results that open the result view. The last-executed action and the results
    // map both change after executing ends, and the view is shown before the result is cached.
    const auto displayed = [](SmartAction action) {
        const QString id = kavelo::id(action);
        return QStringList{QStringLiteral("execute(%1, Hello)").arg(id),
                           QStringLiteral("executingSmartAction="),
                           QStringLiteral("isSmartActionExecuting=false"),
                           QStringLiteral("lastExecutedSmartAction=") + id,
                           QStringLiteral("shouldDisplaySmartActionResult=true"),
                           QStringLiteral("smartActionResults={%1}").arg(id)};
    };
    // The view model puts the answer on the clipboard (none without content).
    const auto copied = [](SmartAction action, bool cached, const QString &text = QString()) {
        const QString id = kavelo::id(action);
        QStringList journal{QStringLiteral("execute(%1, Hello)").arg(id)};
        if (!text.isNull())
            journal << QStringLiteral("clipboard text(%1)").arg(text);
        journal << QStringList{QStringLiteral("executingSmartAction="),
                               QStringLiteral("isSmartActionExecuting=false"),
                               QStringLiteral("lastExecutedSmartAction=") + id,
                               QStringLiteral("isSmartActionBadgeVisible=true")};
        if (cached)
            journal << QStringLiteral("smartActionResults={%1}").arg(id);
        return journal;
    };

    ExtractedContact contact{QStringLiteral("Ada"), QStringLiteral("Lovelace"), {}, {}, {}, {}};
    ExtractedCalendarEvent event{QStringLiteral("Review"), QDateTime::currentDateTime(),
                                 QDateTime::currentDateTime().addSecs(3600), {}, {}};
    QImage covered(40, 20, QImage::Format_RGB32);
    covered.fill(Qt::black);

    // Wraps each result in ScriptedResult so every row fills its optional. The row's name is
    // passed through "%s".
    auto row = [&](const char *name, SmartAction action, SmartActionExecutionResult result, QStringList journal,
                   const QString &kind) { QTest::addRow("%s", name) << action << ScriptedResult{result} << journal << kind; };
    row("markdown opens the result", SmartAction::summarizeText,
        SmartActionExecutionResult::markdownResponse(QStringLiteral("short")), displayed(SmartAction::summarizeText),
        QStringLiteral("text"));
    row("image opens the result", SmartAction::blurSensitiveInfo, SmartActionExecutionResult::fromImage(covered),
        displayed(SmartAction::blurSensitiveInfo), QStringLiteral("image"));
    row("contact opens the result", SmartAction::saveContact, SmartActionExecutionResult::fromContact(contact),
        displayed(SmartAction::saveContact), QStringLiteral("contact"));
    row("event opens the result", SmartAction::createCalendarEvent, SmartActionExecutionResult::fromCalendarEvent(event),
        displayed(SmartAction::createCalendarEvent), QStringLiteral("calendarEvent"));
    row("issue opens the result", SmartAction::createLinearIssue,
        SmartActionExecutionResult::fromLinearIssue(ExtractedIssue{QStringLiteral("Crash"), QStringLiteral("Steps")}),
        displayed(SmartAction::createLinearIssue), QStringLiteral("linearIssue"));
    // Copied code and copied tables are kept as text results, so a later tap can show them.
    row("copied code shows the badge and is kept", SmartAction::extractCode,
        SmartActionExecutionResult::copiedToClipboard(QStringLiteral("int x;")),
        copied(SmartAction::extractCode, true, QStringLiteral("int x;")), QStringLiteral("text"));
    row("copied table shows the badge and is kept", SmartAction::extractTable,
        SmartActionExecutionResult::copiedToClipboard(QStringLiteral("a,b")),
        copied(SmartAction::extractTable, true, QStringLiteral("a,b")), QStringLiteral("text"));
    // A code copy with no content is not cached, and it writes nothing to the clipboard.
    row("copied code without content is not kept", SmartAction::extractCode,
        SmartActionExecutionResult::copiedToClipboard(std::nullopt), copied(SmartAction::extractCode, false), QString());
    // Copies from other actions reach the clipboard but are not cached, so hasResult stays false.
    row("other copied results are not kept", SmartAction::decodeQRCode,
        SmartActionExecutionResult::copiedToClipboard(QStringLiteral("https://example.org")),
        copied(SmartAction::decodeQRCode, false, QStringLiteral("https://example.org")), QString());
}

void ScreenshotProcessingTest::executionResultMapping()
{
    QFETCH(SmartAction, action);
    QFETCH(ScriptedResult, result);
    QFETCH(QStringList, expectedJournal);
    QFETCH(QString, cachedKind);

    Harness harness;
    ScreenshotProcessingViewModel &viewModel = harness.create();
    QVERIFY(harness.settle());
    harness.takeJournal();
    // One answer for this run. It is queued after settle(), so composing cannot use it up.
    harness.executor->script.answers << answering(*result.value);
    // Spies on the notification singleton. Exactly one smartActionExecuted must be emitted per
    // run.
    QSignalSpy executed(&AppNotifications::instance(), &AppNotifications::smartActionExecuted);

    viewModel.performSmartAction(action);
    QVERIFY(!viewModel.isAutoHidingPending());
    // Before performSmartAction returns, three things happen: the executing action is set,
    // executing becomes true, and the executor is already called. That is why the first expected
    // entry, the execute call, is part of this synchronous part.
    QCOMPARE(harness.takeJournal(), (QStringList{QStringLiteral("executingSmartAction=") + kavelo::id(action),
                                                 QStringLiteral("isSmartActionExecuting=true")}
                                     << expectedJournal.first()));
    QVERIFY(harness.executionDone());
    // After completion, the remaining entries follow in the order the row expects.
    QCOMPARE(harness.journal, expectedJournal.mid(1));
    QCOMPARE(executed.count(), 1);
    // The executor received the recognized text as one line, the single "Hello" line.
    QCOMPARE(harness.executor->lineCounts, QList<int>{1});
    // Only cached results count. The current result's kind is empty when nothing was kept.
    QCOMPARE(viewModel.hasResult(action), !cachedKind.isEmpty());
    QCOMPARE(viewModel.currentResultMap().value(QStringLiteral("kind")).toString(), cachedKind);
}

void ScreenshotProcessingTest::copiedCodeTwiceThenPreviewAndRegenerate()
{
    Harness harness;
    // A 0.1 s badge, so the 2 s wait for it to disappear is ample.
    ScreenshotProcessingViewModel &viewModel = harness.create(0.1);
    QVERIFY(harness.settle());
    harness.executor->script.answers << answering(SmartActionExecutionResult::copiedToClipboard(QStringLiteral("int x;")))
                                     << answering(SmartActionExecutionResult::copiedToClipboard(QStringLiteral("int y;")));

    // The overload that takes an action id string resolves "extract-code" as the enum does.
    viewModel.performSmartAction(QStringLiteral("extract-code"));
    QVERIFY(harness.executionDone());
    QVERIFY(viewModel.isRecentlyCompleted(SmartAction::extractCode));
    // A copied result shows the badge, not the result view.
    QVERIFY(!viewModel.shouldDisplaySmartActionResult());
    // The badge goes after its time; the preview badge (cached, not recently completed) takes over.
    QVERIFY(waitFor([&] { return !viewModel.isSmartActionBadgeVisible(); }, 2000));
    QVERIFY(viewModel.hasResult(SmartAction::extractCode) && !viewModel.isRecentlyCompleted(SmartAction::extractCode));

    // A tap on a cached action shows the cached result without calling the executor again. Code is
    // shown in a fenced block, "```\nint x;\n```".
    viewModel.performSmartAction(QStringLiteral("extract-code"));
    QCOMPARE(harness.executor->calls, 1);
    QVERIFY(viewModel.shouldDisplaySmartActionResult());
    QCOMPARE(viewModel.currentResultDisplayText(), QStringLiteral("```\nint x;\n```"));

    // Regenerate re-runs the shown action. It marks it as executing, replaces the cached result
    // with the second answer and shows the badge again.
    viewModel.regenerateResult();
    QVERIFY(viewModel.isDisplayedActionExecuting());
    QVERIFY(harness.executionDone());
    QCOMPARE(harness.executor->calls, 2);
    QCOMPARE(*viewModel.currentResult()->text(), QStringLiteral("int y;"));
    QVERIFY(viewModel.isSmartActionBadgeVisible());
}

void ScreenshotProcessingTest::cachedSummaryIsShownWithoutAnotherCall()
{
    Harness harness;
    ScreenshotProcessingViewModel &viewModel = harness.create();
    QVERIFY(harness.settle());

    viewModel.performSmartAction(SmartAction::summarizeText);
    QVERIFY(harness.executionDone());
    QVERIFY(viewModel.shouldDisplaySmartActionResult());
    // Hiding the view keeps the result and the last-executed action.
    viewModel.hideResult();
    QVERIFY(!viewModel.shouldDisplaySmartActionResult());
    QCOMPARE(viewModel.lastExecutedSmartActionId(), QStringLiteral("summarize-text"));

    QSignalSpy executed(&AppNotifications::instance(), &AppNotifications::smartActionExecuted);
    // The cached summary opens without a second executor call and without a new notification.
    viewModel.performSmartAction(SmartAction::summarizeText);
    QCOMPARE(harness.executor->calls, 1);
    QCOMPARE(executed.count(), 0);
    QVERIFY(viewModel.shouldDisplaySmartActionResult());
    QCOMPARE(viewModel.currentResultDisplayText(), QStringLiteral("answer"));
}

void ScreenshotProcessingTest::tapsWhileExecutingDoNothing()
{
    Harness harness;
    ScreenshotProcessingViewModel &viewModel = harness.create();
    QVERIFY(harness.settle());
    // The executor holds its answer until the gate is opened, so the action stays executing.
    Gate gate;
    harness.executor->script.gate = &gate;

    viewModel.performSmartAction(SmartAction::summarizeText);
    QVERIFY(viewModel.isExecuting(QStringLiteral("summarize-text")));
    // The summary is executing, but no result view is shown yet, so the displayed action is not
    // executing.
    QVERIFY(!viewModel.isDisplayedActionExecuting()); // nothing shown yet
    harness.takeJournal();

    // While an action executes, tapping another action, tapping the same one again and
    // regenerating all do nothing. The executor call count stays at 1.
    viewModel.performSmartAction(SmartAction::extractCode);
    viewModel.performSmartAction(SmartAction::summarizeText);
    // Opening the executing action's result shows its loading state before any answer exists.
    viewModel.showResult(SmartAction::summarizeText);
    QVERIFY(viewModel.isDisplayedActionExecuting()); // the result view shows its loading state
    viewModel.regenerateResult();
    QCOMPARE(harness.executor->calls, 1);

    // Once released, the single answer arrives and is shown.
    gate.open();
    QVERIFY(harness.executionDone());
    QCOMPARE(harness.executor->calls, 1);
    QCOMPARE(viewModel.currentResultDisplayText(), QStringLiteral("answer"));
}

void ScreenshotProcessingTest::executionFailure_data()
{
    QTest::addColumn<bool>("quota");
    QTest::addColumn<SmartAction>("action");
    QTest::addColumn<QString>("shownMessage");

    // The quota row uses a real action. The other row uses the placeholder, whose message is its
    // title, then " failed. ", then the executor error's description.
    QTest::addRow("allowance used up") << true << SmartAction::explainError
                                       << QStringLiteral("Monthly limit for smart actions and Ask AI was exceeded. It resets at the start of next month.");
    QTest::addRow("placeholder is not an action") << false << SmartAction::placeholder
                                                  << title(SmartAction::placeholder) + QStringLiteral(" failed. ")
            + SmartActionExecutionError(SmartActionExecutionError::Case::unsupportedAction).description();
}

void ScreenshotProcessingTest::executionFailure()
{
    QFETCH(bool, quota);
    QFETCH(SmartAction, action);
    QFETCH(QString, shownMessage);

    Harness harness;
    ScreenshotProcessingViewModel &viewModel = harness.create();
    QVERIFY(harness.settle());
    // A summary is on show when the next action fails.
    viewModel.performSmartAction(SmartAction::summarizeText);
    QVERIFY(harness.executionDone());

    QString description;
    if (quota) {
        const APIClientError error(APIClientError::Case::tooManyRequests);
        description = error.description();
        // Queued for the next call only. The summary has already used the fallback answer.
        harness.executor->script.answers << throwing<SmartActionExecutionResult>(error);
    } else {
        const SmartActionExecutionError error(SmartActionExecutionError::Case::unsupportedAction);
        description = error.description();
        harness.executor->script.answers << throwing<SmartActionExecutionResult>(error);
    }
    // Discards everything up to the failing action.
    harness.takeJournal();
    QSignalSpy executed(&AppNotifications::instance(), &AppNotifications::smartActionExecuted);

    StdoutCapture capture;
    viewModel.performSmartAction(action);
    QVERIFY(harness.executionDone());
    const QStringList log = capture.lines();
    capture.restore();

    QCOMPARE(log, QStringList{QStringLiteral("Error performing smart action: ") + description});
    QCOMPARE(executed.count(), 0);
    // mid(2) skips the executing action being set and executing becoming true. No last-executed or
    // results change follows the error, so the earlier summary is untouched.
    QCOMPARE(harness.takeJournal().mid(2), (QStringList{QStringLiteral("execute(%1, Hello)").arg(kavelo::id(action)),
                                                        QStringLiteral("executingSmartAction="),
                                                        QStringLiteral("isSmartActionExecuting=false"),
                                                        QStringLiteral("processingError=")
                                                            + (quota ? QStringLiteral("quotaExceeded")
                                                                     : QStringLiteral("smartActionFailed"))}));
    QCOMPARE(viewModel.processingErrorMap().value(QStringLiteral("message")).toString(), shownMessage);
    // Neither failure offers retry.
    QVERIFY(!viewModel.processingErrorMap().value(QStringLiteral("canRetry")).toBool());
    // The summary and its view stay as they were.
    QCOMPARE(viewModel.lastExecutedSmartActionId(), QStringLiteral("summarize-text"));
    QVERIFY(viewModel.shouldDisplaySmartActionResult());
    QCOMPARE(viewModel.currentResultDisplayText(), QStringLiteral("answer"));

    // retry() starts nothing here. The executor has two calls (the summary and the failure), the
    // selector one, and the error stays.
    viewModel.retry();
    QTest::qWait(20);
    QCOMPARE(harness.executor->calls, 2);
    QCOMPARE(harness.selector->calls, 1);
    QVERIFY(viewModel.processingError().has_value());
}

void ScreenshotProcessingTest::badgeOfAnEarlierActionDoesNotHideALaterOne()
{
    Harness harness;
    // The badge lasts 0.3 s. The code badge starts near 0 ms and would end near 300 ms. The table
    // badge starts near 150 ms and ends near 450 ms.
    ScreenshotProcessingViewModel &viewModel = harness.create(0.3);
    QVERIFY(harness.settle());
    harness.executor->script.answers << answering(SmartActionExecutionResult::copiedToClipboard(QStringLiteral("x")))
                                     << answering(SmartActionExecutionResult::copiedToClipboard(QStringLiteral("a,b")));
    QElapsedTimer clock;
    clock.start();
    viewModel.performSmartAction(SmartAction::extractCode);
    QVERIFY(harness.executionDone());
    QTest::qWait(150);
    viewModel.performSmartAction(SmartAction::extractTable);
    QVERIFY(harness.executionDone());
    QVERIFY(viewModel.isRecentlyCompleted(SmartAction::extractTable));

    // The first badge's time is up, but the table owns the badge now.
    QTest::qWait(int(qMax<qint64>(0, 350 - clock.elapsed())));
    // Checked only while still clearly before the second badge's end, so a slow machine does not
    // fail the test falsely.
    if (clock.elapsed() < 420)
        QVERIFY(viewModel.isSmartActionBadgeVisible());
    QVERIFY(waitFor([&] { return !viewModel.isSmartActionBadgeVisible(); }, 2000));
    // Hiding at 440 ms or later means the second action's timer hid the badge, not the first
    // one's.
    QVERIFY(clock.elapsed() >= 440);
}

// MARK: - Free question

void ScreenshotProcessingTest::question_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<int>("failure"); // 0 none, 1 quota, 2 other
    QTest::addColumn<QStringList>("expectedJournal");
    QTest::addColumn<QStringList>("expectedLog");

    const QString other = APIClientError(APIClientError::Case::internalServerError).description();
    const QString quota = APIClientError(APIClientError::Case::tooManyRequests).description();
    // An empty prompt sends nothing, so there are no entries, no log and no assistant call.
    QTest::addRow("empty prompt is not sent") << QString() << 0 << QStringList() << QStringList();
    // The assistant receives the prompt, " | ", and the recognized text. The answer is set before
    // processing ends and ready turns true.
    QTest::addRow("answer") << QStringLiteral("What is it?") << 0
                            << QStringList{QStringLiteral("isAskAIResponseProcessing=true"),
                                           QStringLiteral("ask(What is it? | Hello)"),
                                           QStringLiteral("askAIResponse=It says hello."),
                                           QStringLiteral("isAskAIResponseProcessing=false"),
                                           QStringLiteral("isAskAIResponseReady=true")}
                            << QStringList();
    // Spaces only still count as a question and are sent untrimmed.
    QTest::addRow("spaces are a question") << QStringLiteral("  ") << 0
                                           << QStringList{QStringLiteral("isAskAIResponseProcessing=true"),
                                                          QStringLiteral("ask(   | Hello)"),
                                                          QStringLiteral("askAIResponse=It says hello."),
                                                          QStringLiteral("isAskAIResponseProcessing=false"),
                                                          QStringLiteral("isAskAIResponseReady=true")}
                                           << QStringList();
    // On failure no answer is set. Processing ends, then the error is set, and the description is
    // logged with a fixed prefix.
    QTest::addRow("failure can be retried") << QStringLiteral("Why?") << 2
                                            << QStringList{QStringLiteral("isAskAIResponseProcessing=true"),
                                                           QStringLiteral("ask(Why? | Hello)"),
                                                           QStringLiteral("isAskAIResponseProcessing=false"),
                                                           QStringLiteral("processingError=askAIFailed")}
                                            << QStringList{QStringLiteral("Error processing user question: ") + other};
    QTest::addRow("allowance used up") << QStringLiteral("Why?") << 1
                                       << QStringList{QStringLiteral("isAskAIResponseProcessing=true"),
                                                      QStringLiteral("ask(Why? | Hello)"),
                                                      QStringLiteral("isAskAIResponseProcessing=false"),
                                                      QStringLiteral("processingError=quotaExceeded")}
                                       << QStringList{QStringLiteral("Error processing user question: ") + quota};
}

void ScreenshotProcessingTest::question()
{
    QFETCH(QString, prompt);
    QFETCH(int, failure);
    QFETCH(QStringList, expectedJournal);
    QFETCH(QStringList, expectedLog);

    Harness harness;
    ScreenshotProcessingViewModel &viewModel = harness.create();
    QVERIFY(harness.settle());
    // Only the next question fails. A retry gets the fallback answer.
    if (failure)
        harness.assistant->script.answers << throwing<QString>(APIClientError(
            failure == 1 ? APIClientError::Case::tooManyRequests : APIClientError::Case::internalServerError));
    // The "ask-ai" quick action opens the prompt input before a prompt can be submitted.
    viewModel.performQuickAction(QStringLiteral("ask-ai"));
    QVERIFY(viewModel.shouldShowPromptInput());
    viewModel.setAskAIPrompt(prompt);
    // Drops the entries from opening the input and typing, so only the submission is compared.
    harness.takeJournal();

    StdoutCapture capture;
    viewModel.submitAskAIPrompt();
    // For the empty prompt processing never starts, so this wait returns at once.
    QVERIFY(waitFor([&] { return !viewModel.isAskAIResponseProcessing(); }));
    const QStringList log = capture.lines();
    capture.restore();
    QCOMPARE(harness.takeJournal(), expectedJournal);
    QCOMPARE(log, expectedLog);

    // Retry re-sends the current prompt only after a plain failure.
    viewModel.setAskAIPrompt(QStringLiteral("And now?"));
    harness.takeJournal();
    viewModel.retry();
    QVERIFY(waitFor([&] { return !viewModel.isAskAIResponseProcessing(); }));
    if (failure == 2) {
        QCOMPARE(harness.assistant->calls, 2);
        QVERIFY(harness.journal.contains(QStringLiteral("ask(And now? | Hello)")));
        QVERIFY(!viewModel.processingError());
        QVERIFY(viewModel.isAskAIResponseReady());
    } else {
        // After an answer or a quota error, retry sends nothing, so the call count is unchanged.
        QCOMPARE(harness.assistant->calls, prompt.isEmpty() ? 0 : 1);
    }
}

void ScreenshotProcessingTest::questionLandsWhileHidden()
{
    Harness harness;
    ScreenshotProcessingViewModel &viewModel = harness.create();
    QVERIFY(harness.settle());
    Gate gate;
    // Holds the assistant's answer so the question is still pending when the input is closed.
    harness.assistant->script.gate = &gate;

    viewModel.performQuickAction(QuickAction::askAI);
    viewModel.setAskAIPrompt(QStringLiteral("What is it?"));
    viewModel.submitAskAIPrompt();
    QVERIFY(viewModel.isAskAIResponseProcessing());
    harness.takeJournal();

    viewModel.performQuickAction(QuickAction::askAI);
    // A second "ask-ai" tap while the question waits closes the input. It shows processing as
    // ended and clears the prompt, in that order.
    QCOMPARE(harness.takeJournal(), (QStringList{QStringLiteral("shouldShowPromptInput=false"),
                                                 QStringLiteral("isAskAIResponseProcessing=false"),
                                                 QStringLiteral("askAIPrompt=")}));

    // The answer still lands after the input is closed. It becomes ready without reopening the
    // prompt.
    gate.open();
    QVERIFY(waitFor([&] { return viewModel.isAskAIResponseReady(); }));
    QVERIFY(!viewModel.shouldShowPromptInput());
    QCOMPARE(viewModel.askAIResponse(), QStringLiteral("It says hello."));
}

// MARK: - Automatic hiding

void ScreenshotProcessingTest::autoHiding_data()
{
    QTest::addColumn<QString>("interaction"); // what happens 30 ms after construction
    QTest::addColumn<QString>("shown");       // what the presenter shows when the delay is over
    QTest::addColumn<QStringList>("expectedJournal");

    // Untouched, the panel fades itself. Any interaction cancels the fade, leaving only that
    // interaction's own calls. If the presenter shows no panel, shows another panel or is gone,
    // nothing fades.
    QTest::addRow("untouched panel fades") << QString() << QStringLiteral("own") << QStringList{QStringLiteral("fade panel")};
    QTest::addRow("pointer entered") << QStringLiteral("pointer") << QStringLiteral("own") << QStringList();
    QTest::addRow("quick action") << QStringLiteral("copyImage") << QStringLiteral("own")
                                  << QStringList{QStringLiteral("clipboard image(40x20)")};
    QTest::addRow("smart action") << QStringLiteral("summarize") << QStringLiteral("own")
                                  << QStringList{QStringLiteral("execute(summarize-text, Hello)")};
    QTest::addRow("retry") << QStringLiteral("retry") << QStringLiteral("own") << QStringList();
    QTest::addRow("panel already closed") << QString() << QStringLiteral("none") << QStringList();
    QTest::addRow("a later capture's panel") << QString() << QStringLiteral("other") << QStringList();
    QTest::addRow("presenter gone") << QString() << QStringLiteral("presenter gone") << QStringList();
}

void ScreenshotProcessingTest::autoHiding()
{
    QFETCH(QString, interaction);
    QFETCH(QString, shown);
    QFETCH(QStringList, expectedJournal);

    // Auto-copy is off, so no clipboard entry mixes into the filtered journal.
    Harness harness(CaptureAutoCopyOption::nothing);
    // Badge 0.1 s and auto-hide 0.2 s. The 400 ms wait below passes the delay well.
    ScreenshotProcessingViewModel &viewModel = harness.create(0.1, 0.2);
    QVERIFY(harness.settle());
    QTest::qWait(30);
    // Lives until the end of the test, beyond the 400 ms wait, so the presenter never returns a
    // destroyed object.
    QObject otherPanel;
    if (shown == QLatin1String("none")) {
        harness.presenter->panel = nullptr;
        harness.presenter->content = nullptr;
    } else if (shown == QLatin1String("other")) {
        harness.presenter->panel = &otherPanel;
        harness.presenter->content = &otherPanel;
    } else if (shown == QLatin1String("presenter gone")) {
        // The harness drops its pointer to the presenter.
        harness.presenter.reset();
    }
    // Clears the entries from recognition and composing, so only what happens after the
    // interaction is compared.
    harness.journal.clear();

    if (interaction == QLatin1String("pointer"))
        viewModel.cancelAutoHiding();
    else if (interaction == QLatin1String("copyImage"))
        viewModel.performQuickAction(QuickAction::copyImage);
    else if (interaction == QLatin1String("summarize"))
        viewModel.performSmartAction(SmartAction::summarizeText);
    else if (interaction == QLatin1String("retry"))
        viewModel.retry();
    // Only an untouched panel still has hiding pending.
    QCOMPARE(viewModel.isAutoHidingPending(), interaction.isEmpty());

    QTest::qWait(400);
    QStringList journal;
    // Keeps only calls, dropping every property change (entries that contain "=").
    for (const QString &line : std::as_const(harness.journal))
        if (!line.contains(QLatin1Char('=')))
            journal << line;
    QCOMPARE(journal, expectedJournal);
}

void ScreenshotProcessingTest::autoHidingThroughTheSurfacePresenter()
{
    // The real presenter: it builds the panel content through the factory, and the view model's
    // automatic hiding fades that panel and closes it, releasing the view model.
    Harness harness;
    // QPointer becomes null when the view model is destroyed. That is how the test sees the
    // presenter release it.
    QPointer<ScreenshotProcessingViewModel> built;
    // The real presenter takes a factory. The factory receives a weak pointer to the presenter and
    // returns the panel content as a QObject pointer.
    auto presenter = std::make_shared<SurfacePresentationService>(
        [&](const ScreenshotProcessingContext &context, std::weak_ptr<SurfacePresenter> surfacePresenter) {
            // Badge 0.1 s and auto-hide 0.2 s, so the whole cycle fits in the waits below.
            auto viewModel = ScreenshotProcessingViewModel::create(context, harness.services(), std::move(surfacePresenter),
                                                                   0.1, 0.2);
            built = viewModel.get();
            // The local pointer ends when the lambda returns. What keeps the view model alive is
            // then what the presenter keeps of the returned pointer.
            return std::shared_ptr<QObject>(viewModel);
        });

    StdoutCapture capture;
    presenter->presentProcessingPanel(ScreenshotProcessingContext{harness.image, QRectF(0, 0, 40, 20), {}});
    QVERIFY(built);
    QCOMPARE(presenter->processingPanel(), built.data());
    // After 300 ms the 0.2 s delay has passed, but the 0.35 s fade is still running, so the panel
    // must still be shown.
    QTest::qWait(300); // the delay is over; the fade takes 0.35 s
    QVERIFY(presenter->processingPanel());
    QVERIFY(waitFor([&] { return !presenter->processingPanel(); }, 2000));
    QVERIFY(waitFor([&] { return built.isNull(); }, 2000));
    capture.restore();

    // Pointing at the next panel keeps it.
    presenter->presentProcessingPanel(ScreenshotProcessingContext{harness.image, QRectF(0, 0, 40, 20), {}});
    QVERIFY(built);
    // Cancelling on the second panel keeps it past 700 ms, longer than the delay and the fade
    // together.
    built->cancelAutoHiding();
    QTest::qWait(700);
    QCOMPARE(presenter->processingPanel(), built.data());
    // Dismissing all surfaces releases the kept panel, which then destroys its view model.
    presenter->dismissAllSurfaces();
    QVERIFY(waitFor([&] { return built.isNull(); }, 2000));
}

// MARK: - Outputs

void ScreenshotProcessingTest::resultOutputs_data()
{
    QTest::addColumn<SmartAction>("action");
    QTest::addColumn<ScriptedResult>("result");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<QStringList>("expectedJournal"); // copy, save, preview
    QTest::addColumn<QStringList>("expectedLog");

    QImage covered(30, 10, QImage::Format_RGB32);
    covered.fill(Qt::black);
    // The same error the test installs later. Building it here gives the expected log its
    // description.
    const FileWritingError writing(QStringLiteral("/tmp/x"), QStringLiteral("Disk full"));

    // A table is copied as CSV text and saved under its action's title with ".csv". A markdown
    // summary is saved with ".md".
    QTest::addRow("table as csv") << SmartAction::extractTable
                                  << ScriptedResult{SmartActionExecutionResult::copiedToClipboard(QStringLiteral("a,b"))} << false
                                  << QStringList{QStringLiteral("clipboard text(a,b)"),
                                                 QStringLiteral("save text(a,b as Extract table.csv)")}
                                  << QStringList();
    QTest::addRow("summary as markdown") << SmartAction::summarizeText
                                         << ScriptedResult{SmartActionExecutionResult::markdownResponse(QStringLiteral("**short**"))}
                                         << false
                                         << QStringList{QStringLiteral("clipboard text(**short**)"),
                                                        QStringLiteral("save text(**short** as Summarize.md)")}
                                         << QStringList();
    // An image result is copied, saved and previewed, each at the result's 30x10 size, not the
    // capture's.
    QTest::addRow("covered image") << SmartAction::blurSensitiveInfo << ScriptedResult{SmartActionExecutionResult::fromImage(covered)}
                                   << false
                                   << QStringList{QStringLiteral("clipboard image(30x10)"), QStringLiteral("save image(30x10)"),
                                                  QStringLiteral("preview(30x10)")}
                                   << QStringList();
    QTest::addRow("save fails") << SmartAction::summarizeText
                                << ScriptedResult{SmartActionExecutionResult::markdownResponse(QStringLiteral("x"))} << true
                                << QStringList{QStringLiteral("clipboard text(x)"), QStringLiteral("save text(x as Summarize.md)")}
                                << QStringList{QStringLiteral("Failed to save smart action result: ") + writing.description()};
    // Records such as issues produce no copy, save or preview entries.
    QTest::addRow("records are neither copied nor saved")
        << SmartAction::createLinearIssue
        << ScriptedResult{SmartActionExecutionResult::fromLinearIssue(ExtractedIssue{QStringLiteral("t"), QStringLiteral("d")})} << false
        << QStringList() << QStringList();
}

void ScreenshotProcessingTest::resultOutputs()
{
    QFETCH(SmartAction, action);
    QFETCH(ScriptedResult, result);
    QFETCH(bool, saveFails);
    QFETCH(QStringList, expectedJournal);
    QFETCH(QStringList, expectedLog);

    Harness harness;
    ScreenshotProcessingViewModel &viewModel = harness.create();
    QVERIFY(harness.settle());
    harness.executor->script.answers << answering(*result.value);
    viewModel.performSmartAction(action);
    QVERIFY(harness.executionDone());
    // Installed after execution, so only the copy, save and preview calls meet the failure.
    if (saveFails) {
        const FileWritingError error(QStringLiteral("/tmp/x"), QStringLiteral("Disk full"));
        harness.textSaver->failure = failingWith(error);
        harness.screenshotSaver->failure = failingWith(error);
    }
    // Leaves only the output calls in the journal.
    harness.journal.clear();

    StdoutCapture capture;
    // Called in the fixed order copy, save, preview, which is the order of each expected journal.
    // Preview applies only to image results.
    viewModel.copyCurrentResult();
    viewModel.saveCurrentResult();
    viewModel.previewCurrentResultImage();
    const QStringList log = capture.lines();
    capture.restore();

    QStringList journal;
    for (const QString &line : std::as_const(harness.journal))
        if (!line.contains(QLatin1Char('=')))
            journal << line;
    QCOMPARE(journal, expectedJournal);
    QCOMPARE(log, expectedLog);
}

void ScreenshotProcessingTest::quickActions_data()
{
    QTest::addColumn<QString>("recognizedText");
    QTest::addColumn<QString>("quickAction");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<QStringList>("expectedJournal");
    QTest::addColumn<QStringList>("expectedLog");

    const ScreenshotSavingError converting(ScreenshotSavingError::Case::convertingFailed);
    // Copy text copies the recognized text.
    QTest::addRow("copy text") << QStringLiteral("Hello") << QStringLiteral("copy-text") << false
                               << QStringList{QStringLiteral("clipboard text(Hello)")} << QStringList();
    // With nothing recognized, copy text writes nothing to the clipboard.
    QTest::addRow("copy text without text keeps the clipboard") << QString() << QStringLiteral("copy-text") << false
                                                                << QStringList() << QStringList();
    QTest::addRow("copy image") << QStringLiteral("Hello") << QStringLiteral("copy-image") << false
                                << QStringList{QStringLiteral("clipboard image(40x20)")} << QStringList();
    QTest::addRow("save") << QStringLiteral("Hello") << QStringLiteral("save") << false
                          << QStringList{QStringLiteral("save image(40x20)")} << QStringList();
    QTest::addRow("save fails") << QStringLiteral("Hello") << QStringLiteral("save") << true
                                << QStringList{QStringLiteral("save image(40x20)")}
                                << QStringList{QStringLiteral("Failed to save screenshot: ") + converting.description()};
    // No question was asked in this test, so the saved answer is empty text under "Answer.md". The
    // save fails with the text saver's error.
    QTest::addRow("save the answer fails") << QStringLiteral("Hello") << QStringLiteral("save-answer") << true
                                           << QStringList{QStringLiteral("save text( as Answer.md)")}
                                           << QStringList{QStringLiteral("Failed to save Ask AI response: ")
                                                          + FileWritingError(QStringLiteral("/tmp/Answer.md"),
                                                                             QStringLiteral("Read-only"))
                                                                .description()};
}

void ScreenshotProcessingTest::quickActions()
{
    QFETCH(QString, recognizedText);
    QFETCH(QString, quickAction);
    QFETCH(bool, saveFails);
    QFETCH(QStringList, expectedJournal);
    QFETCH(QStringList, expectedLog);

    // Auto-copy is off, so the journal holds only the quick action's own call.
    Harness harness(CaptureAutoCopyOption::nothing);
    harness.recognizer->script.fallback = answering(recognition(recognizedText));
    ScreenshotProcessingViewModel &viewModel = harness.create();
    QVERIFY(harness.settle());
    // Both savers fail, each with its own error. The row decides which one is used and so which
    // description appears in the log.
    if (saveFails) {
        harness.screenshotSaver->failure = failingWith(ScreenshotSavingError(ScreenshotSavingError::Case::convertingFailed));
        harness.textSaver->failure =
            failingWith(FileWritingError(QStringLiteral("/tmp/Answer.md"), QStringLiteral("Read-only")));
    }
    harness.journal.clear();

    StdoutCapture capture;
    // "save-answer" is not a quick action id, so it calls saveAskAIResponse directly.
    if (quickAction == QLatin1String("save-answer"))
        viewModel.saveAskAIResponse();
    else
        viewModel.performQuickAction(quickAction);
    const QStringList log = capture.lines();
    capture.restore();
    QCOMPARE(harness.journal, expectedJournal);
    QCOMPARE(log, expectedLog);
}

void ScreenshotProcessingTest::recordSaves_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("expectedCall");
    QTest::addColumn<QString>("logPrefix");

    // Generates six rows: event, reminder and contact, each once saved and once failing.
    for (const bool fails : {false, true}) {
        const char *outcome = fails ? "fails" : "saved";
        QTest::addRow("event %s", outcome) << QStringLiteral("event") << fails << QStringLiteral("add event(Review)")
                                           << QStringLiteral("Failed to save calendar event: ");
        QTest::addRow("reminder %s", outcome) << QStringLiteral("reminder") << fails
                                              << QStringLiteral("add reminder(Review)")
                                              << QStringLiteral("Failed to save reminder: ");
        QTest::addRow("contact %s", outcome) << QStringLiteral("contact") << fails << QStringLiteral("add contact(Ada)")
                                             << QStringLiteral("Failed to save contact: ");
    }
}

void ScreenshotProcessingTest::recordSaves()
{
    QFETCH(QString, record);
    QFETCH(bool, fails);
    QFETCH(QString, expectedCall);
    QFETCH(QString, logPrefix);

    Harness harness;
    ScreenshotProcessingViewModel &viewModel = harness.create();
    QVERIFY(harness.settle());
    // In the failing rows both savers fail. The reminder row expects failure too, so reminders are
    // written through one of these two savers.
    const FileWritingError error(QStringLiteral("/tmp/entry.ics"), QStringLiteral("No calendar"));
    if (fails) {
        harness.contactSaver->failure = failingWith(error);
        harness.calendarSaver->failure = failingWith(error);
    }
    harness.journal.clear();
    const ExtractedCalendarEvent event{QStringLiteral("Review"), QDateTime::currentDateTime(),
                                       QDateTime::currentDateTime().addSecs(3600), {}, {}};
    const ExtractedContact contact{QStringLiteral("Ada"), QStringLiteral("Lovelace"), {}, {}, {}, {}};

    StdoutCapture capture;
    // runTask runs the returned coroutine and reports whether it finished, whether it threw and
    // its value.
    kavelo::test::Outcome<bool> outcome;
    if (record == QLatin1String("event"))
        outcome = kavelo::test::runTask(viewModel.saveEventToCalendar(event));
    else if (record == QLatin1String("reminder"))
        outcome = kavelo::test::runTask(viewModel.saveEventAsReminder(event));
    else
        outcome = kavelo::test::runTask(viewModel.saveContactToContacts(contact));
    const QStringList log = capture.lines();
    capture.restore();

    QVERIFY(outcome.finished && !outcome.error);
    // A failed save returns false rather than throwing, and logs its prefix with the error
    // description.
    QCOMPARE(*outcome.value, !fails);
    QCOMPARE(harness.journal, QStringList{expectedCall});
    QCOMPARE(log, fails ? QStringList{logPrefix + error.description()} : QStringList());
}

void ScreenshotProcessingTest::observableFromQml()
{
    Harness harness;
    ScreenshotProcessingViewModel &viewModel = harness.create();

    // Every property QML may bind to announces its changes; the commands are callable.
    const QMetaObject *meta = viewModel.metaObject();
    // Starts at propertyOffset, so only the view model's own properties are checked and inherited
    // QObject ones are not.
    for (int index = meta->propertyOffset(); index < meta->propertyCount(); ++index) {
        const QMetaProperty property = meta->property(index);
        // A property that is neither constant nor notifying would leave QML bindings stale. Its
        // name becomes the failure message.
        QVERIFY2(property.isConstant() || property.hasNotifySignal(), property.name());
    }
    // indexOfMethod matches exact signatures, so each command is written with its parameter types.
    for (const char *command : {"performSmartAction(QString)", "showResult(QString)", "hideResult()", "regenerateResult()",
                                "copyCurrentResult()", "saveCurrentResult()", "previewCurrentResultImage()",
                                "saveEventToCalendar(QVariantMap)", "saveEventAsReminder(QVariantMap)",
                                "saveContactToContacts(QVariantMap)", "performQuickAction(QString)",
                                "submitAskAIPrompt()", "saveAskAIResponse()", "retry()", "cancelAutoHiding()",
                                "isQuickActionEnabled(QString)", "hasResult(QString)"})
        QVERIFY2(meta->indexOfMethod(command) >= 0, command);

    // Registers QCoro's QML types, so the task returned by saveContactToContacts supports .then in
    // the component.
    QCoro::Qml::registerTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // copyTextEnabled uses the comma operator. It reads textRecognitionState first, so the binding
    // re-evaluates when that state changes, then it yields isQuickActionEnabled's result, which
    // has no notify signal of its own.
    component.setData(R"(
        import QtQml
        QtObject {
            property var vm
            readonly property string state: vm.textRecognitionState
            readonly property string firstQuickAction: vm.quickActions.data(vm.quickActions.index(0, 0), Qt.UserRole + 1)
            readonly property int suggestionCount: vm.smartActionSuggestions.count
            readonly property bool showsResult: vm.shouldDisplaySmartActionResult
            readonly property string shownText: vm.currentResultDisplayText
            readonly property bool copyTextEnabled: vm.textRecognitionState, vm.isQuickActionEnabled("copy-text")
            property var saved
            function tapSummary() { vm.performSmartAction("summarize-text") }
            function saveContact() {
                vm.saveContactToContacts({givenName: "Ada", familyName: "Lovelace", organization: "", jobTitle: "",
                                          emails: [], phoneNumbers: []}).then(function(ok) { saved = ok })
            }
        })",
                      QUrl());
    // Sets vm before the bindings first evaluate. The view is declared after the engine, so it is
    // destroyed before the engine.
    std::unique_ptr<QObject> view(component.createWithInitialProperties({{QStringLiteral("vm"), QVariant::fromValue(&viewModel)}}));
    QVERIFY2(view, qPrintable(component.errorString()));
    // Checked before any event loop runs, so recognition has not started and copy text is still
    // disabled.
    QCOMPARE(view->property("state").toString(), QStringLiteral("recognizing"));
    QCOMPARE(view->property("firstQuickAction").toString(), QStringLiteral("copy-text"));
    QVERIFY(!view->property("copyTextEnabled").toBool());

    // Waits until the suggestions list has two entries. By then recognition is over and the
    // copy-text binding has turned true.
    QVERIFY(waitFor([&] { return view->property("suggestionCount").toInt() == 2; }));
    QCOMPARE(view->property("state").toString(), QStringLiteral("recognized"));
    QVERIFY(view->property("copyTextEnabled").toBool());

    // Calls the QML function by name, which taps the summary from the QML side.
    QMetaObject::invokeMethod(view.get(), "tapSummary");
    QVERIFY(waitFor([&] { return view->property("showsResult").toBool(); }));
    QCOMPARE(view->property("shownText").toString(), QStringLiteral("answer"));

    QMetaObject::invokeMethod(view.get(), "saveContact");
    // saved stays invalid until the task's callback sets it.
    QVERIFY(waitFor([&] { return view->property("saved").isValid(); }));
    QCOMPARE(view->property("saved").toBool(), true);
    QVERIFY(harness.journal.contains(QStringLiteral("add contact(Ada)")));
}

// MARK: - Lifetime

void ScreenshotProcessingTest::lettingGoWhileARequestHangs_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("recognition") << QStringLiteral("recognition");
    QTest::newRow("suggestions") << QStringLiteral("suggestions");
    QTest::newRow("smart action") << QStringLiteral("smart action");
    QTest::newRow("question") << QStringLiteral("question");
    // Not a request: the badge confirming a copy waits out its time.
    QTest::newRow("copied badge showing") << QStringLiteral("badge");
}

void ScreenshotProcessingTest::lettingGoWhileARequestHangs()
{
    // A request that never ends must not keep the view model and its capture: once the panel lets
    // go of it, it is gone; when the request ends after all, nothing of it is touched.
    QFETCH(QString, step);
    Harness harness;
    // Held apart from the view model, so it can still be opened after the view model is gone.
    auto gate = std::make_unique<Gate>();
    if (step == QLatin1String("recognition"))
        harness.recognizer->script.gate = gate.get();
    else if (step == QLatin1String("suggestions"))
        harness.selector->script.gate = gate.get();
    // The badge row uses a 0.2 s badge, which ends within the 400 ms wait below. The other rows
    // use 5 s.
    ScreenshotProcessingViewModel &viewModel = harness.create(step == QLatin1String("badge") ? 0.2 : 5.0);
    if (step == QLatin1String("badge")) {
        QVERIFY(harness.settle());
        harness.executor->script.answers << answering(SmartActionExecutionResult::copiedToClipboard(QStringLiteral("x")));
        viewModel.performSmartAction(SmartAction::extractCode);
        QVERIFY(harness.executionDone());
        QVERIFY(viewModel.isSmartActionBadgeVisible());
    } else if (step == QLatin1String("smart action") || step == QLatin1String("question")) {
        QVERIFY(harness.settle());
        if (step == QLatin1String("smart action")) {
            harness.executor->script.gate = gate.get();
            viewModel.performSmartAction(SmartAction::summarizeText);
            QVERIFY(viewModel.isSmartActionExecuting());
        } else {
            harness.assistant->script.gate = gate.get();
            viewModel.setAskAIPrompt(QStringLiteral("What is it?"));
            viewModel.submitAskAIPrompt();
            QVERIFY(viewModel.isAskAIResponseProcessing());
        }
    } else {
        // Waits until the gated request has actually reached its double, so the release happens
        // while that request hangs.
        QVERIFY(waitFor([&] { return harness.journal.contains(step == QLatin1String("recognition") ? QStringLiteral("recognize")
                                                                                               : QStringLiteral("select(Hello)")); }));
    }

    // The weak pointer is how the test checks that the view model was destroyed, without keeping
    // it alive itself.
    const std::weak_ptr<ScreenshotProcessingViewModel> weak = harness.viewModel;
    // Drops the watchers, which hold a plain pointer to the view model, before it is released.
    harness.watchers.clear();
    // The presenter no longer points at the view model, so the harness's pointer is its last
    // holder.
    harness.presenter->panel = nullptr;
    harness.presenter->content = nullptr;
    harness.viewModel.reset();
    // The object must be gone at once. A pending request or timer must not keep a strong
    // reference.
    QVERIFY(weak.expired());
    // Discards any entries written during the release, so only what happens afterwards is checked.
    harness.takeJournal();

    // The request ends after all: its step finds the view model gone and stops there (recognition
    // does not go on to ask for suggestions, nothing is copied or shown).
    gate->open();
    // 400 ms lets the 0.2 s badge time pass. 50 ms lets a released request's continuation run.
    QTest::qWait(step == QLatin1String("badge") ? 400 : 50);
    const QStringList after = harness.takeJournal();
    // Any entry after the release fails the test, and the entries, joined, form its message.
    QVERIFY2(after.isEmpty(), qPrintable(after.join(QLatin1String(", "))));
}

// QTEST_MAIN supplies main(), which creates the application object and runs every test slot. The
// moc include that follows is needed because the Q_OBJECT classes are declared in this file.
QTEST_MAIN(ScreenshotProcessingTest)
#include "tst_screenshotprocessing.moc"
