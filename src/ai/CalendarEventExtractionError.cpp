/*
 * Builds calendar extraction errors: the constructor hands Error the translated message for its
 * case and keeps the case for callers to branch on.
 */
#include "ai/CalendarEventExtractionError.h"

#include <QCoreApplication>

namespace kavelo {

CalendarEventExtractionError::CalendarEventExtractionError(Case errorCase)
    : Error(message(errorCase))
    , m_case(errorCase)
{
}

QString CalendarEventExtractionError::message(Case errorCase)
{
    switch (errorCase) {
    case Case::invalidResponse:
        return QCoreApplication::translate("kavelo::CalendarEventExtractionError", "The AI service returned an invalid event response.");
    case Case::invalidDateFormat:
        return QCoreApplication::translate("kavelo::CalendarEventExtractionError", "The AI service returned an event date in an unexpected format.");
    }
    // Only a value outside both enumerators reaches here, and it gives an empty message.
    return {};
}

} // namespace kavelo
