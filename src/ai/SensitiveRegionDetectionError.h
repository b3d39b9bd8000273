#pragma once

#include "core/Error.h"

namespace kavelo {

// The secret-detection answer had no choices.
class SensitiveRegionDetectionError : public Error
{
public:
    enum class Case { invalidResponse };

    explicit SensitiveRegionDetectionError(Case errorCase);

    Case errorCase() const noexcept { return m_case; }
    static QString message(Case errorCase);

private:
    Case m_case;
};

} // namespace kavelo
