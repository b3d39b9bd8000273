#pragma once

#include "core/Error.h"

namespace kavelo {

// The issue answer had no choices.
class IssueExtractionError : public Error
{
public:
    enum class Case { invalidResponse };

    explicit IssueExtractionError(Case errorCase);

    Case errorCase() const noexcept { return m_case; }
    static QString message(Case errorCase);

private:
    Case m_case;
};

} // namespace kavelo
