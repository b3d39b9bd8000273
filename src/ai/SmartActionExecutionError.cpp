/*
 * Builds the executor's error: the case picks a translated message for the Error base and stays
 * readable through errorCase().
 */
#include "ai/SmartActionExecutionError.h"

#include <QCoreApplication>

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
        return QCoreApplication::translate("kavelo::SmartActionExecutionError", "This smart action is not supported yet.");
    case Case::emptyResponse:
        return QCoreApplication::translate("kavelo::SmartActionExecutionError", "The AI service returned an empty response.");
    }
    // A value outside the two listed cases yields an empty message.
    return {};
}

} // namespace kavelo
