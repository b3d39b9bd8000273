/*
 * Test doubles for each service ScreenshotProcessingViewModel takes, bundled by ScriptedProcessing
 * into a ProcessingServices value and a view model factory. The selector, executor and assistant
 * copy their scripted answer when called, then pass their Gate: an open gate sleeps one
 * millisecond so the answer comes on a later event-loop turn, and a closed one suspends the call
 * until open() emits opened. The clipboard and contact saver record what they receive; the
 * screenshot, text and calendar savers do nothing.
 */
#pragma once

// Scripted collaborators for one capture's view model, so that the panel's views can be shown in
// every state of the real ScreenshotProcessingViewModel: each double answers what the test sets,
// on a later turn of the event loop like the real services, or holds its answer until released.

#include "core/Error.h"
#include "processing/ScreenshotProcessingViewModel.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QObject>

#include <functional>
#include <memory>

namespace kavelo::test {

// Holds answers back while closed.
class Gate : public QObject
{
    Q_OBJECT
public:
    // Starts open; a test sets it to false before the call it wants to hold, and calls waiting on
    // it resume when open() emits opened.
    bool isOpen = true;
    void open()
    {
        isOpen = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

inline QCoro::Task<> passGate(Gate *gate)
{
    if (!gate->isOpen) {
        // A closed gate waits for opened and returns straight after it, without the
        // one-millisecond sleep below.
        auto opening = qCoro(gate, &Gate::opened);
        co_await opening;
        co_return;
    }
    // Even an open gate defers the answer through a timer, so a caller never gets it back
    // synchronously from inside its own call.
    QCoro::Task<> yielding = QCoro::sleepFor(std::chrono::milliseconds(1));
    co_await yielding;
}

struct ScriptedRecognizer : TextRecognizer
{
    QString text = QStringLiteral("Quarterly report");
    QCoro::Task<> prepare() override { co_return; }
    QCoro::Task<TextRecognitionResult> recognizeText(QImage, std::optional<qreal>) override
    {
        QCoro::Task<> yielding = QCoro::sleepFor(std::chrono::milliseconds(1));
        co_await yielding;
        TextRecognitionResult result;
        // An empty text scripts a capture with no recognized lines; otherwise there is one line
        // with confidence 0.9 and the rectangle (0.1, 0.4, 0.8, 0.2).
        if (!text.isEmpty())
            result.recognizedTextLines.append(RecognizedTextLine{QUuid::createUuid(), text, 0.9f, QRectF(0.1, 0.4, 0.8, 0.2)});
        co_return result;
    }
};

struct ScriptedSelector : SmartActionSelector
{
    Gate gate;
    std::function<QList<SmartActionSuggestion>()> answer = [] { return QList<SmartActionSuggestion>(); };
    QCoro::Task<QList<SmartActionSuggestion>> selectActions(QImage, QString, QList<SmartAction>) override
    {
        // The answer is copied when the call starts, so a test that scripts the next answer while
        // this call is held at the gate does not change what this call returns.
        const auto current = answer;
        QCoro::Task<> waiting = passGate(&gate);
        co_await waiting;
        co_return current();
    }
};

struct ScriptedExecutor : SmartActionExecutor
{
    Gate gate;
    std::function<SmartActionExecutionResult()> answer = [] {
        return SmartActionExecutionResult::markdownResponse(QStringLiteral("Done."));
    };
    QCoro::Task<SmartActionExecutionResult> execute(SmartAction, QImage, QString, QList<RecognizedTextLine>) override
    {
        // Copied before the gate, as in ScriptedSelector: the answer is fixed at the moment
        // execute is called.
        const auto current = answer;
        QCoro::Task<> waiting = passGate(&gate);
        co_await waiting;
        co_return current();
    }
};

struct ScriptedAssistant : ScreenshotAssistant
{
    Gate gate;
    std::function<QString()> answer = [] { return QStringLiteral("It is a report."); };
    QCoro::Task<QString> answerQuestion(QString, QImage, QString) override
    {
        const auto current = answer;
        QCoro::Task<> waiting = passGate(&gate);
        co_await waiting;
        co_return current();
    }
};

struct ScriptedClipboard : ClipboardCopier
{
    // Images are recorded as the marker <image>, so a test checks text and image copies in one
    // list, in order.
    QStringList copied;
    void copyTextToClipboard(const QString &text) override { copied << text; }
    void copyImageToClipboard(const QImage &) override { copied << QStringLiteral("<image>"); }
};

struct ScriptedScreenshotSaver : ScreenshotSaver
{
    void saveScreenshot(const QImage &) override {}
};

struct ScriptedTextSaver : TextSaver
{
    void saveText(const QString &, const QString &) override {}
};

struct ScriptedContactSaver : ContactSaver
{
    QList<ExtractedContact> saved;
    QCoro::Task<> addContact(ExtractedContact contact) override
    {
        // The contact is appended before the task completes, with no deferral through a gate or
        // timer.
        saved << contact;
        co_return;
    }
};

struct ScriptedCalendarSaver : CalendarEventSaver
{
    QCoro::Task<> addEvent(ExtractedCalendarEvent) override { co_return; }
    QCoro::Task<> addReminder(ExtractedCalendarEvent) override { co_return; }
};

struct ScriptedSettings : SettingsStore
{
    // Starts at image and keeps what setCaptureAutoCopyOption writes, so a view model that changes
    // the option reads its own change back.
    CaptureAutoCopyOption option = CaptureAutoCopyOption::image;
    // Onboarding is reported as completed, with no current step, so no onboarding state reaches
    // the processing views.
    bool isOnboardingCompleted() const override { return true; }
    CaptureAutoCopyOption captureAutoCopyOption() const override { return option; }
    std::optional<OnboardingStep> onboardingStep() const override { return std::nullopt; }
    void setOnboardingCompleted(bool) override {}
    void setCaptureAutoCopyOption(CaptureAutoCopyOption value) override { option = value; }
    void setOnboardingStep(OnboardingStep) override {}
};

struct ScriptedSettingsPresenter : SettingsPresenter
{
    void presentSettings(SettingsSection, bool) override {}
};

// One set of doubles; the view models built from it share them, so a test scripts the next answer
// before it acts.
struct ScriptedProcessing
{
    // Held through shared pointers: each ProcessingServices from services() refers to these same
    // objects, so scripting them here also reaches view models already built.
    std::shared_ptr<ScriptedRecognizer> recognizer = std::make_shared<ScriptedRecognizer>();
    std::shared_ptr<ScriptedSelector> selector = std::make_shared<ScriptedSelector>();
    std::shared_ptr<ScriptedExecutor> executor = std::make_shared<ScriptedExecutor>();
    std::shared_ptr<ScriptedAssistant> assistant = std::make_shared<ScriptedAssistant>();
    std::shared_ptr<ScriptedClipboard> clipboard = std::make_shared<ScriptedClipboard>();
    std::shared_ptr<ScriptedContactSaver> contactSaver = std::make_shared<ScriptedContactSaver>();
    std::shared_ptr<ScriptedSettings> settings = std::make_shared<ScriptedSettings>();
    // Long enough that a panel never hides itself during a test.
    double autoHidingDelay = 600;

    // The Linear composer's factory; none by default (a Linear result then has no composer).
    std::function<std::unique_ptr<LinearIssueResultViewModel>(const ExtractedIssue &, const QImage &)>
        makeLinearIssueResultViewModel;

    ProcessingServices services() const
    {
        // The doubles that hold no scripted state are made anew on each call; only the members
        // above are shared between view models.
        ProcessingServices services{clipboard, std::make_shared<ScriptedScreenshotSaver>(), std::make_shared<ScriptedTextSaver>(),
                                    assistant, selector, executor, contactSaver, std::make_shared<ScriptedCalendarSaver>(),
                                    settings, recognizer, std::make_shared<ScriptedSettingsPresenter>()};
        services.makeLinearIssueResultViewModel = makeLinearIssueResultViewModel;
        return services;
    }

    // What the composition root hands the surface presenter, over these doubles.
    std::function<std::shared_ptr<QObject>(const ScreenshotProcessingContext &, std::weak_ptr<SurfacePresenter>)> factory()
    {
        // Captures this, so the ScriptedProcessing must outlive the returned function and
        // everything that calls it. Each call builds a new view model over services(), with 1.5
        // and autoHidingDelay, and hands it over as a shared_ptr<QObject>.
        return [this](const ScreenshotProcessingContext &context, std::weak_ptr<SurfacePresenter> presenter) {
            return std::shared_ptr<QObject>(
                ScreenshotProcessingViewModel::create(context, services(), std::move(presenter), 1.5, autoHidingDelay));
        };
    }
};

} // namespace kavelo::test
