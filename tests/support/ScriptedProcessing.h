#pragma once

// Scripted collaborators for one capture's view model. Every service is an interface, so each
// double answers (or fails) exactly as a test scripts it, on a later turn of the event loop like
// the real services, or holds its answer until the test opens a gate. A journal records the calls
// the doubles receive, in the order they happen.

#include "processing/ScreenshotProcessingViewModel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace kavelo::test {

// Holds a scripted answer back until the test opens it.
class Gate : public QObject
{
    Q_OBJECT
public:
    void open();
    bool isOpen() const { return m_isOpen; }
Q_SIGNALS:
    void opened();

private:
    bool m_isOpen = false;
};

// Like the real services, a double always answers on a later turn of the event loop: once the
// gate (if any) opens, or after a short pause.
QCoro::Task<> pass(QPointer<Gate> gate);

// Each call takes the next scripted answer (a function that returns or throws); without one, the
// fallback answers.
template<typename T>
struct Script
{
    QList<std::function<T()>> answers;
    std::function<T()> fallback;
    QPointer<Gate> gate;

    std::function<T()> next() { return answers.isEmpty() ? fallback : answers.takeFirst(); }
};

template<typename T>
std::function<T()> answering(T value)
{
    return [value] { return value; };
}

template<typename T, typename E>
std::function<T()> throwing(E error)
{
    return [error]() -> T { throw error; };
}

template<typename E>
std::function<void()> failingWith(E error)
{
    return [error] { throw error; };
}

struct ScriptedRecognizer : TextRecognizer
{
    QStringList *journal = nullptr;
    Script<TextRecognitionResult> script;
    int calls = 0;

    QCoro::Task<> prepare() override;
    QCoro::Task<TextRecognitionResult> recognizeText(QImage, std::optional<qreal>) override;
};

struct ScriptedSelector : SmartActionSelector
{
    QStringList *journal = nullptr;
    Script<QList<SmartActionSuggestion>> script;
    QList<QList<SmartAction>> offered;
    int calls = 0;

    QCoro::Task<QList<SmartActionSuggestion>> selectActions(QImage, QString ocrText, QList<SmartAction> actions) override;
};

struct ScriptedExecutor : SmartActionExecutor
{
    QStringList *journal = nullptr;
    Script<SmartActionExecutionResult> script;
    QList<int> lineCounts;
    int calls = 0;

    QCoro::Task<SmartActionExecutionResult> execute(SmartAction action, QImage, QString ocrText,
                                                    QList<RecognizedTextLine> lines) override;
};

struct ScriptedAssistant : ScreenshotAssistant
{
    QStringList *journal = nullptr;
    Script<QString> script;
    int calls = 0;

    QCoro::Task<QString> answerQuestion(QString question, QImage, QString ocrText) override;
};

struct ScriptedClipboard : ClipboardCopier
{
    QStringList *journal = nullptr;
    void copyTextToClipboard(const QString &text) override;
    void copyImageToClipboard(const QImage &image) override;
};

struct ScriptedScreenshotSaver : ScreenshotSaver
{
    QStringList *journal = nullptr;
    std::function<void()> failure;
    void saveScreenshot(const QImage &image) override;
};

struct ScriptedTextSaver : TextSaver
{
    QStringList *journal = nullptr;
    std::function<void()> failure;
    void saveText(const QString &text, const QString &fileName) override;
};

struct ScriptedContactSaver : ContactSaver
{
    QStringList *journal = nullptr;
    std::function<void()> failure;
    QCoro::Task<> addContact(ExtractedContact contact) override;
};

struct ScriptedCalendarSaver : CalendarEventSaver
{
    QStringList *journal = nullptr;
    std::function<void()> failure;
    QCoro::Task<> addEvent(ExtractedCalendarEvent event) override;
    QCoro::Task<> addReminder(ExtractedCalendarEvent event) override;
};

struct ScriptedSettings : SettingsStore
{
    CaptureAutoCopyOption option = CaptureAutoCopyOption::image;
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

// One set of doubles, all writing to one journal; the view models built from it share them, so a
// test scripts the next answer before it acts. Until a test scripts otherwise, the capture reads
// "Quarterly report", no action is suggested, an action answers "Done." and a question "It is a
// report.".
struct ScriptedProcessing
{
    QStringList journal;
    std::shared_ptr<ScriptedRecognizer> recognizer = std::make_shared<ScriptedRecognizer>();
    std::shared_ptr<ScriptedSelector> selector = std::make_shared<ScriptedSelector>();
    std::shared_ptr<ScriptedExecutor> executor = std::make_shared<ScriptedExecutor>();
    std::shared_ptr<ScriptedAssistant> assistant = std::make_shared<ScriptedAssistant>();
    std::shared_ptr<ScriptedClipboard> clipboard = std::make_shared<ScriptedClipboard>();
    std::shared_ptr<ScriptedScreenshotSaver> screenshotSaver = std::make_shared<ScriptedScreenshotSaver>();
    std::shared_ptr<ScriptedTextSaver> textSaver = std::make_shared<ScriptedTextSaver>();
    std::shared_ptr<ScriptedContactSaver> contactSaver = std::make_shared<ScriptedContactSaver>();
    std::shared_ptr<ScriptedCalendarSaver> calendarSaver = std::make_shared<ScriptedCalendarSaver>();
    std::shared_ptr<SettingsStore> settings;
    // Long enough that a panel never hides itself during a test.
    double autoHidingDelay = 600;

    // The Linear composer's factory; none by default (a Linear result then has no composer).
    std::function<std::unique_ptr<LinearIssueResultViewModel>(const ExtractedIssue &, const QImage &)>
        makeLinearIssueResultViewModel;

    explicit ScriptedProcessing(CaptureAutoCopyOption option = CaptureAutoCopyOption::image);
    ScriptedProcessing(const ScriptedProcessing &) = delete; // the doubles point at this journal
    ScriptedProcessing &operator=(const ScriptedProcessing &) = delete;

    ProcessingServices services() const;

    // What the composition root hands the surface presenter, over these doubles.
    std::function<std::shared_ptr<QObject>(const ScreenshotProcessingContext &, std::weak_ptr<SurfacePresenter>)> factory();

    // What the clipboard received, in the journal's words.
    QStringList copied() const;
};

} // namespace kavelo::test
