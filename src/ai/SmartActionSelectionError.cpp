#include "ai/SmartActionSelectionError.h"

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
        return QStringLiteral("The AI service returned an invalid selection response.");
    }
    return {};
}

} // namespace kavelo
