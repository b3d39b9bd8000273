#pragma once

#include "capture/ScreenshotAreaPicker.h"
#include "capture/ScreenshotCapturer.h"
#include "core/ScreenshotCapturingError.h"
#include "support/TaskRunner.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace kavelo::test {

// The outcome of one pick (filled in by a detached task the test drives and waits on) or capture.
struct PickOutcome
{
    bool done = false;
    std::optional<ScreenshotSelectionArea> area;
    std::optional<ScreenshotCapturingError::Case> error;
    QString otherError;
};

struct CaptureOutcome
{
    bool done = false;
    QImage image;
    std::optional<ScreenshotCapturingError::Case> error;
    QString otherError;
};

inline QCoro::Task<void> pickInto(ScreenshotAreaPicker &picker, PickOutcome &outcome)
{
    try {
        outcome.area = co_await picker.pickScreenshotArea();
    } catch (const ScreenshotCapturingError &error) {
        outcome.error = error.errorCase();
    } catch (const Error &error) {
        outcome.otherError = error.description();
    }
    outcome.done = true;
}

// Captures the area to its end, or until the deadline (then `done` stays false and the error says so).
inline CaptureOutcome runCapture(ScreenshotCapturer &capturer, ScreenshotSelectionArea area,
                                 int timeoutMilliseconds = 10'000)
{
    const Outcome<QImage> ending = runTask(capturer.captureArea(area), timeoutMilliseconds);
    CaptureOutcome outcome;
    outcome.done = ending.finished;
    if (!ending.finished)
        outcome.otherError = QStringLiteral("(the capture never ended)");
    else if (ending.value)
        outcome.image = *ending.value;
    else if (const auto *error = ending.errorAs<ScreenshotCapturingError>())
        outcome.error = error->errorCase();
    else if (const auto *other = ending.errorAs<Error>())
        outcome.otherError = other->description();
    else
        std::rethrow_exception(ending.error);
    return outcome;
}

} // namespace kavelo::test
