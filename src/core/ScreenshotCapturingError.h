#pragma once

#include "core/Error.h"

namespace kavelo {

// Raised by the area picker and the capturer; the capture coordinator treats `capturingCancelled`
// as silent and logs every other case.
class ScreenshotCapturingError : public Error
{
public:
    // `selectionSpansScreens`: the rectangle reaches onto a second screen, which one capture cannot
    // take; the user is told so instead of a generic failure.
    enum class Case { permissionDenied, capturingCancelled, invalidSelection, selectionSpansScreens };

    explicit ScreenshotCapturingError(Case errorCase);

    Case errorCase() const noexcept { return m_case; }
    static QString message(Case errorCase);

private:
    Case m_case;
};

} // namespace kavelo
