#pragma once

#include "core/Error.h"

namespace kavelo {

// The capture could not be turned into PNG bytes.
class ScreenshotSavingError : public Error
{
public:
    enum class Case { convertingFailed };

    explicit ScreenshotSavingError(Case errorCase);

    Case errorCase() const noexcept { return m_case; }
    static QString message(Case errorCase);

private:
    Case m_case;
};

} // namespace kavelo
