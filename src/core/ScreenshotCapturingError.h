#pragma once

#include "core/Error.h"

namespace kavelo {

// Raised by the area picker and the capturer; the capture coordinator treats `capturingCancelled`
// as silent and logs every other case.
class ScreenshotCapturingError : public Error
{
public:
    enum class Case { permissionDenied, capturingCancelled, invalidSelection };

    explicit ScreenshotCapturingError(Case errorCase);

    Case errorCase() const noexcept { return m_case; }
    static QString message(Case errorCase);

private:
    Case m_case;
};

} // namespace kavelo
