#include "ai/SmartActionExecutionError.h"

namespace kavelo {

SmartActionExecutionError::SmartActionExecutionError(Case errorCase)
    : Error(message(errorCase))
    , m_case(errorCase)
{
}

QString SmartActionExecutionError::message(Case errorCase)
{
    switch (errorCase) {
    case Case::unsupportedAction:
        return QStringLiteral("This smart action is not supported yet.");
    case Case::emptyResponse:
        return QStringLiteral("The AI service returned an empty response.");
    }
    return {};
}

} // namespace kavelo
