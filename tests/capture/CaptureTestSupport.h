#pragma once

#include "capture/ScreenshotAreaPicker.h"
#include "capture/ScreenshotCapturer.h"
#include "core/ScreenshotCapturingError.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace kavelo::test {

// The outcome of one pick or capture, filled in by a detached task the test waits on.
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

inline QCoro::Task<void> captureInto(ScreenshotCapturer &capturer, ScreenshotSelectionArea area,
                                     CaptureOutcome &outcome)
{
    try {
        QCoro::Task<QImage> capturing = capturer.captureArea(area); // no temporaries in co_await
        outcome.image = co_await capturing;
    } catch (const ScreenshotCapturingError &error) {
        outcome.error = error.errorCase();
    } catch (const Error &error) {
        outcome.otherError = error.description();
    }
    outcome.done = true;
}

} // namespace kavelo::test
