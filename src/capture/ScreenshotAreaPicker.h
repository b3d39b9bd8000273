#pragma once

#include "core/ScreenshotSelectionArea.h"

#include <QCoro/QCoroTask>

namespace kavelo {

// Lets the user drag a rectangle over any screen. Fails with
// ScreenshotCapturingError::capturingCancelled when the user cancels.
class ScreenshotAreaPicker
{
public:
    virtual ~ScreenshotAreaPicker() = default;
    virtual QCoro::Task<ScreenshotSelectionArea> pickScreenshotArea() = 0;
};

} // namespace kavelo
