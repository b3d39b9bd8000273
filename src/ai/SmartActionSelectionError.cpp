/*
 * Builds the selector's error from its one case; the translated message goes to the Error base and
 * the case is kept alongside.
 */
#include "ai/SmartActionSelectionError.h"

#include <QCoreApplication>

namespace kavelo {

SmartActionSelectionError::SmartActionSelectionError(Case errorCase)
    : Error(message(errorCase))
    , m_case(errorCase)
{
}

QString SmartActionSelectionError::message(Case errorCase)
{
    switch (errorCase) {
    case Case::invalidResponse:
        return QCoreApplication::translate("kavelo::SmartActionSelectionError", "The AI service returned an invalid selection response.");
    }
    return {};
}

} // namespace kavelo
