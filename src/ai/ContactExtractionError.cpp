/*
 * Builds the contact extraction error: its single case maps to a translated message, which the
 * constructor hands to Error before storing the case.
 */
#include "ai/ContactExtractionError.h"

#include <QCoreApplication>

namespace kavelo {

ContactExtractionError::ContactExtractionError(Case errorCase)
    : Error(message(errorCase))
    , m_case(errorCase)
{
}

QString ContactExtractionError::message(Case errorCase)
{
    switch (errorCase) {
    case Case::invalidResponse:
        return QCoreApplication::translate("kavelo::ContactExtractionError", "The AI service returned an invalid contact response.");
    }
    return {};
}

} // namespace kavelo
