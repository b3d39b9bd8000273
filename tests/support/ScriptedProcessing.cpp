/*
 * Implements the capture's test doubles. Each double adds an entry to a shared journal. The
 * answering doubles take their next scripted answer, wait in pass for a gate or a short pause, and
 * only then call it, so its value or exception arrives on a later event-loop turn.
 * ScriptedProcessing points every double at its own journal, gives the answering ones default
 * answers, and builds the ProcessingServices and view-model factory that tests hand to the code
 * under test.
 */
#include "support/ScriptedProcessing.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QUuid>

namespace kavelo::test {

namespace {

void record(QStringList *journal, const QString &entry)
{
    // A double used on its own, with no journal, records nothing.
    if (journal)
        *journal << entry;
}

} // namespace

void Gate::open()
{
    // The flag is set before the signal, so a pass started later sees an open gate and does not
    // wait for a signal already sent.
    m_isOpen = true;
    Q_EMIT opened();
}

QCoro::Task<> pass(QPointer<Gate> gate)
{
    // A gate that is unset, destroyed or already open still costs a 1 ms sleep, so no answer
    // returns in the same turn as its call.
    if (gate && !gate->isOpen()) {
        auto opening = qCoro(gate.data(), &Gate::opened);
        co_await opening;
        co_return;
    }
    QCoro::Task<> yielding = QCoro::sleepFor(std::chrono::milliseconds(1));
    co_await yielding;
}

QCoro::Task<> ScriptedRecognizer::prepare()
{
    co_return;
}

QCoro::Task<TextRecognitionResult> ScriptedRecognizer::recognizeText(QImage, std::optional<qreal>)
{
    ++calls;
    record(journal, QStringLiteral("recognize"));
    // The answer is taken before the wait, so overlapping calls use the script in call order; it
    // runs after the wait, so a throwing answer fails the task only then.
    const auto answer = script.next();
    QCoro::Task<> waiting = pass(script.gate);
    co_await waiting;
    co_return answer();
}

QCoro::Task<QList<SmartActionSuggestion>> ScriptedSelector::selectActions(QImage, QString ocrText, QList<SmartAction> actions)
{
    ++calls;
    // Keeps the actions offered on each call, one list per call.
    offered << actions;
    record(journal, QStringLiteral("select(%1)").arg(ocrText));
    const auto answer = script.next();
    QCoro::Task<> waiting = pass(script.gate);
    co_await waiting;
    co_return answer();
}

QCoro::Task<SmartActionExecutionResult> ScriptedExecutor::execute(SmartAction action, QImage, QString ocrText,
                                                                  QList<RecognizedTextLine> lines)
{
    ++calls;
    lineCounts << int(lines.size());
    record(journal, QStringLiteral("execute(%1, %2)").arg(kavelo::id(action), ocrText));
    const auto answer = script.next();
    QCoro::Task<> waiting = pass(script.gate);
    co_await waiting;
    co_return answer();
}

QCoro::Task<QString> ScriptedAssistant::answerQuestion(QString question, QImage, QString ocrText)
{
    ++calls;
    record(journal, QStringLiteral("ask(%1 | %2)").arg(question, ocrText));
    const auto answer = script.next();
    QCoro::Task<> waiting = pass(script.gate);
    co_await waiting;
    co_return answer();
}

void ScriptedClipboard::copyTextToClipboard(const QString &text)
{
    record(journal, QStringLiteral("clipboard text(%1)").arg(text));
}

void ScriptedClipboard::copyImageToClipboard(const QImage &image)
{
    record(journal, QStringLiteral("clipboard image(%1x%2)").arg(image.width()).arg(image.height()));
}

void ScriptedScreenshotSaver::saveScreenshot(const QImage &image)
{
    record(journal, QStringLiteral("save image(%1x%2)").arg(image.width()).arg(image.height()));
    // The attempt is journaled before failure runs, so a failing save still shows; a failure built
    // with failingWith throws out of this call.
    if (failure)
        failure();
}

void ScriptedTextSaver::saveText(const QString &text, const QString &fileName)
{
    record(journal, QStringLiteral("save text(%1 as %2)").arg(text, fileName));
    if (failure)
        failure();
}

QCoro::Task<> ScriptedContactSaver::addContact(ExtractedContact contact)
{
    record(journal, QStringLiteral("add contact(%1)").arg(contact.givenName));
    if (failure)
        failure();
    co_return;
}

QCoro::Task<> ScriptedCalendarSaver::addEvent(ExtractedCalendarEvent event)
{
    record(journal, QStringLiteral("add event(%1)").arg(event.title));
    if (failure)
        failure();
    co_return;
}

QCoro::Task<> ScriptedCalendarSaver::addReminder(ExtractedCalendarEvent event)
{
    record(journal, QStringLiteral("add reminder(%1)").arg(event.title));
    if (failure)
        failure();
    co_return;
}

ScriptedProcessing::ScriptedProcessing(CaptureAutoCopyOption option)
{
    auto scriptedSettings = std::make_shared<ScriptedSettings>();
    scriptedSettings->option = option;
    settings = scriptedSettings;
    recognizer->journal = &journal;
    selector->journal = &journal;
    executor->journal = &journal;
    assistant->journal = &journal;
    clipboard->journal = &journal;
    screenshotSaver->journal = &journal;
    textSaver->journal = &journal;
    contactSaver->journal = &journal;
    calendarSaver->journal = &journal;

    recognizer->script.fallback = [] {
        TextRecognitionResult report;
        // A fresh UUID per call gives each recognition a different line id; the box spans 0.1 to
        // 0.9 across and 0.4 to 0.6 down.
        report.recognizedTextLines << RecognizedTextLine{QUuid::createUuid(), QStringLiteral("Quarterly report"), 0.9f,
                                                         QRectF(0.1, 0.4, 0.8, 0.2)};
        return report;
    };
    selector->script.fallback = answering(QList<SmartActionSuggestion>());
    executor->script.fallback = answering(SmartActionExecutionResult::markdownResponse(QStringLiteral("Done.")));
    assistant->script.fallback = answering(QStringLiteral("It is a report."));
}

ProcessingServices ScriptedProcessing::services() const
{
    // Every call shares the same doubles but makes a new settings presenter, and copies
    // makeLinearIssueResultViewModel as it stands at that moment.
    ProcessingServices services{clipboard,     screenshotSaver, textSaver, assistant,  selector,
                                executor,      contactSaver,    calendarSaver, settings, recognizer,
                                std::make_shared<ScriptedSettingsPresenter>()};
    services.makeLinearIssueResultViewModel = makeLinearIssueResultViewModel;
    return services;
}

std::function<std::shared_ptr<QObject>(const ScreenshotProcessingContext &, std::weak_ptr<SurfacePresenter>)>
ScriptedProcessing::factory()
{
    // Captures this, so this object must outlive the factory; services and autoHidingDelay are
    // read on each call, so changes made before a view model is created still take effect.
    return [this](const ScreenshotProcessingContext &context, std::weak_ptr<SurfacePresenter> presenter) {
        return std::shared_ptr<QObject>(
            ScreenshotProcessingViewModel::create(context, services(), std::move(presenter), 1.5, autoHidingDelay));
    };
}

QStringList ScriptedProcessing::copied() const
{
    QStringList copies;
    for (const QString &entry : journal) {
        // Text and image copies share this prefix and keep their journal order.
        if (entry.startsWith(QLatin1String("clipboard ")))
            copies << entry;
    }
    return copies;
}

} // namespace kavelo::test
