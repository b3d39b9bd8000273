// Renders the processing panel in its main states, light and dark, to PNG files for review. The
// pictures are artefacts, not assertions; the test only checks that every state was reached and
// that QML reported nothing. Output: <build>/panel-renders/panel-<state>-<scheme>.png.

#include "PanelTestSupport.h"
#include "support/ScriptedProcessing.h"

#include "core/Error.h"
#include "ui/KaveloAppearance.h"
#include "ui/SurfacePresentationService.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

using namespace kavelo;
using namespace kavelo::test;

// Each data row builds its own scripted pipeline, presenter and panel inside render, so no row
// sees the answers, gates or windows of another. initTestCase only prepares what every row shares.
class PanelRenderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all rows. It installs warning collection so render can demand an empty list
    // at the end, refuses to run without the icon font, and makes sure the output folder exists.
    void initTestCase();
    // Builds 22 rows: each of the 11 states once dark and once light. Rows are named
    // "<state>-dark" and "<state>-light", and the same state string is passed on as data.
    void render_data();
    void render();

};

namespace {

// One Markdown answer holding a heading, emphasis, inline code, a list, a fenced block, a table
// with right-aligned columns and a quote. The "markdown" picture therefore shows all of these
// kinds together.
const QString markdownAnswer = QStringLiteral(
    "## Release notes, in short\n\n"
    "The update **replaces the sync engine** and drops support for the old `v1` API.\n\n"
    "- Sync is about *3× faster* on large folders\n"
    "- Conflicts now keep both copies\n"
    "- The `--legacy` flag is gone\n\n"
    "```sh\nkavelo sync --all --since 2024-05-01  # once per device\n```\n\n"
    "| Client | Before | After |\n|---|---:|---:|\n| Desktop | 41 s | 13 s |\n| CLI | 38 s | 12 s |\n\n"
    "> Migrate before **June 30**: old clients stop syncing after that date.\n");

// Turns a UTF-8 context string into a suggestion. The third argument is the same 40 for every
// suggestion the script returns.
SmartActionSuggestion suggestion(SmartAction action, const char *context)
{
    return SmartActionSuggestion(action, QString::fromUtf8(context), 40);
}

// Takes the image by value, so the capture passed in stays as it was. It paints two dark rounded
// bars at fixed positions, so the "image" and "preview" pictures differ visibly from the plain
// capture.
QImage redacted(QImage image)
{
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x30, 0x34, 0x3e));
    painter.drawRoundedRect(QRectF(120, 92, 300, 14), 4, 4);
    painter.drawRoundedRect(QRectF(70, 202, 260, 14), 4, 4);
    return image;
}

} // namespace

void PanelRenderTest::initTestCase()
{
    WarningCollector::install();
    // Failing here stops every row at once, instead of writing 22 pictures with icons drawn in a
    // missing font.
    QVERIFY2(QFontDatabase::families().contains(QStringLiteral("Material Icons")),
             "the Material icon font (fonts-material-design-icons-iconfont) is not installed");
    // mkpath also succeeds when the folder is already there. KAVELO_BINARY_DIR is a string literal
    // joined to the rest at compile time.
    QDir().mkpath(QStringLiteral(KAVELO_BINARY_DIR "/panel-renders"));
}

void PanelRenderTest::render_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("dark");
    // "suggestions" has no branch of its own in render: it is the panel just after the three
    // scripted suggestions arrive, with no action run.
    for (const char *state : {"composing", "suggestions", "copied", "markdown", "error", "image", "preview",
                              "contact", "event", "answer", "issue"}) {
        QTest::addRow("%s-dark", state) << QString::fromLatin1(state) << true;
        QTest::addRow("%s-light", state) << QString::fromLatin1(state) << false;
    }
}

void PanelRenderTest::render()
{
    QFETCH(QString, state);
    QFETCH(bool, dark);
    // The scheme is pinned before the panel is built, so the panel starts in it. It is never
    // unpinned here, and every row sets it again.
    KaveloAppearance::instance()->setPinnedDark(dark);

    ScriptedProcessing processing;
    // The default answer for every row: three suggestions. The "error" row replaces it below.
    processing.selector->script.fallback = [] {
        return QList<SmartActionSuggestion>{suggestion(SmartAction::extractCode, "Python function, 24 lines"),
                                            suggestion(SmartAction::summarizeText, "Release notes with 3 sections"),
                                            suggestion(SmartAction::createCalendarEvent, "Team sync on Thursday at 14:00")};
    };
    // The gate lives until render returns. In the "composing" row the selector waits on it, and
    // nothing opens it, so the suggestions are still pending when the picture is taken.
    Gate suggestionsHeld;
    if (state == QLatin1String("composing"))
        processing.selector->script.gate = &suggestionsHeld;
    if (state == QLatin1String("error"))
        processing.selector->script.fallback = []() -> QList<SmartActionSuggestion> {
            throw Error(QStringLiteral("The network connection was lost."));
        };

    // Hosting as windows makes the panel a real QQuickWindow, which grabWindow and the
    // qobject_cast below need.
    auto presenter = std::make_shared<SurfacePresentationService>(processing.factory(), 0.6,
                                                                  SurfacePresentationService::PanelHosting::windows);
    const QRectF screen = QGuiApplication::primaryScreen()->geometry();
    const QImage capture = sampleCapture();
    // The selection is 400 x 240, centred on the primary screen. On an 800 x 600 screen its corner
    // is (400 - 200, 300 - 120) = (200, 180).
    presenter->presentProcessingPanel({capture, QRectF(screen.width() / 2 - 200, screen.height() / 2 - 120, 400, 240), {}});
    auto *window = qobject_cast<QQuickWindow *>(presenter->processingPanel());
    QVERIFY(window);
    auto *viewModel = qobject_cast<ScreenshotProcessingViewModel *>(presenter->processingContent());
    QVERIFY(viewModel);
    // Every row waits for text recognition to finish, so no picture shows recognition still
    // running.
    QVERIFY(waitUntil([&] { return viewModel->textRecognitionStateName() == QLatin1String("recognized"); }));
    // The "error" row passes this wait too, since a failed composition also ends composing.
    if (state != QLatin1String("composing"))
        QVERIFY(waitUntil([&] { return !viewModel->isComposingSmartActions(); }));

    // Installs the answer as the executor's fallback, runs the action by its id, and returns
    // whether execution ended in time, so each caller can QVERIFY the result.
    auto runAction = [&](const QString &action, std::function<SmartActionExecutionResult()> answer) {
        processing.executor->script.fallback = std::move(answer);
        viewModel->performSmartAction(action);
        return waitUntil([&] { return !viewModel->isSmartActionExecuting(); });
    };
    // This is the window that gets photographed. Only the "preview" row switches it to the image
    // preview window.
    QQuickWindow *shown = window;
    if (state == QLatin1String("error")) {
        QVERIFY(waitUntil([&] { return viewModel->processingError().has_value(); }));
    } else if (state == QLatin1String("copied")) {
        QVERIFY(runAction(QStringLiteral("extract-code"), [] {
            return SmartActionExecutionResult::copiedToClipboard(QStringLiteral("def report(): ..."));
        }));
        // Without the badge, the "copied" picture would look the same as "suggestions".
        QVERIFY(viewModel->isSmartActionBadgeVisible());
    } else if (state == QLatin1String("markdown")) {
        QVERIFY(runAction(QStringLiteral("summarize-text"), [] { return SmartActionExecutionResult::markdownResponse(markdownAnswer); }));
    } else if (state == QLatin1String("image") || state == QLatin1String("preview")) {
        // capture is captured by reference. It outlives the lambda because runAction waits for the
        // execution to end.
        QVERIFY(runAction(QStringLiteral("blur-sensitive-info"), [&] { return SmartActionExecutionResult::fromImage(redacted(capture)); }));
        if (state == QLatin1String("preview")) {
            viewModel->previewCurrentResultImage();
            shown = qobject_cast<QQuickWindow *>(presenter->imagePreviewPanel());
            QVERIFY(shown);
        }
    } else if (state == QLatin1String("contact")) {
        QVERIFY(runAction(QStringLiteral("save-contact"), [] {
            return SmartActionExecutionResult::fromContact(ExtractedContact{
                QStringLiteral("Maren"), QStringLiteral("Okafor"), QStringLiteral("Northwind Labs"),
                QStringLiteral("Head of Platform"), {QStringLiteral("maren@northwind.dev")},
                {QStringLiteral("+49 30 1234 5678"), QStringLiteral("+49 151 2345 6789")}});
        }));
    } else if (state == QLatin1String("event")) {
        QVERIFY(runAction(QStringLiteral("create-calendar-event"), [] {
            // The event runs from 14:00 to 14:45, 45 * 60 seconds later.
            const QDateTime start(QDate(2024, 6, 13), QTime(14, 0));
            return SmartActionExecutionResult::fromCalendarEvent(ExtractedCalendarEvent{
                QStringLiteral("Team sync"), start, start.addSecs(45 * 60), QStringLiteral("Room 4.12 / video call"),
                QStringLiteral("Agenda: release plan, on-call rota.")});
        }));
    } else if (state == QLatin1String("issue")) {
        QVERIFY(runAction(QStringLiteral("create-linear-issue"), [] {
            return SmartActionExecutionResult::fromLinearIssue(ExtractedIssue{
                QStringLiteral("Sync crashes on folders with emoji names"),
                QStringLiteral("Steps: create a folder named 🎉, run sync. Expected: synced. Actual: crash in PathCodec.")});
        }));
    } else if (state == QLatin1String("answer")) {
        // This row uses the assistant, not the executor. It opens the ask-AI prompt, fills it in,
        // submits it and waits for the reply.
        processing.assistant->script.fallback = [] {
            return QStringLiteral("It is a **Python function** that builds a quarterly report:\n\n"
                                  "1. reads the sales table\n2. groups rows by region\n3. writes a CSV\n");
        };
        viewModel->performQuickAction(QStringLiteral("ask-ai"));
        viewModel->setAskAIPrompt(QStringLiteral("What does this code do?"));
        viewModel->submitAskAIPrompt();
        QVERIFY(waitUntil([&] { return viewModel->isAskAIResponseReady(); }));
    }

    // Let the panel refit and the scene settle before the picture is taken.
    QTest::qWait(250);
    // The engine comes from the root QML item of the shown window. The short wait after it lets
    // the backdrop be drawn before the grab.
    addBackdrop(shown, qmlEngine(shown->contentItem()->childItems().constFirst()), dark);
    QTest::qWait(20);
    const QImage picture = shown->grabWindow();
    // For example, the row "markdown-dark" writes "panel-markdown-dark.png".
    const QString path = QStringLiteral(KAVELO_BINARY_DIR "/panel-renders/panel-%1-%2.png").arg(state, dark ? u"dark" : u"light");
    // Checking the save makes an unwritable output folder fail the row rather than pass silently.
    QVERIFY(picture.save(path));
    qInfo("%s (%dx%d)", qPrintable(path), picture.width(), picture.height());

    // The 20 ms after dismissing lets teardown run, so QML warnings raised while closing are
    // collected as well.
    presenter->dismissAllSurfaces();
    QTest::qWait(20);
    const QStringList warnings = WarningCollector::take();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

QTEST_MAIN(PanelRenderTest)
#include "tst_panelrender.moc"
