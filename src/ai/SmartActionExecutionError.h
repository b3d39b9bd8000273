#pragma once

#include "core/Error.h"

namespace kavelo {

// A smart action that cannot be run, or a model task that came back empty (nothing is copied then).
class SmartActionExecutionError : public Error
{
public:
    enum class Case { unsupportedAction, emptyResponse };

    explicit SmartActionExecutionError(Case errorCase);

    Case errorCase() const noexcept { return m_case; }
    static QString message(Case errorCase);

private:
    Case m_case;
};

} // namespace kavelo
