#pragma once

#include "core/Error.h"

namespace kavelo {

// The covered image could not be produced; no partial image is ever returned.
class ImageBlurringError : public Error
{
public:
    enum class Case { renderingFailed };

    explicit ImageBlurringError(Case errorCase);

    Case errorCase() const noexcept { return m_case; }
    static QString message(Case errorCase);

private:
    Case m_case;
};

} // namespace kavelo
