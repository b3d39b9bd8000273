#pragma once

#include "core/Error.h"

namespace kavelo {

// A free question whose answer was missing or empty.
class ScreenshotAssistanceError : public Error
{
public:
    enum class Case { emptyResponse };

    explicit ScreenshotAssistanceError(Case errorCase);

    Case errorCase() const noexcept { return m_case; }
    static QString message(Case errorCase);

private:
    Case m_case;
};

} // namespace kavelo
