/*
 * Builds the issue extraction error: message() turns its only case into translated text, and the
 * constructor passes that to Error and stores the case.
 */
#include "ai/IssueExtractionError.h"

#include <QCoreApplication>

namespace kavelo {

IssueExtractionError::IssueExtractionError(Case errorCase)
    : Error(message(errorCase))
    , m_case(errorCase)
{
}

QString IssueExtractionError::message(Case errorCase)
{
    switch (errorCase) {
    case Case::invalidResponse:
        return QCoreApplication::translate("kavelo::IssueExtractionError", "The AI service returned an invalid issue response.");
    }
    return {};
}

} // namespace kavelo
