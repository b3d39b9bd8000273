#include "ai/SensitiveRegionDetectionError.h"

namespace kavelo {

SensitiveRegionDetectionError::SensitiveRegionDetectionError(Case errorCase)
    : Error(message(errorCase))
    , m_case(errorCase)
{
}

QString SensitiveRegionDetectionError::message(Case errorCase)
{
    switch (errorCase) {
    case Case::invalidResponse:
        return QStringLiteral("The AI service returned an invalid response.");
    }
    return {};
}

} // namespace kavelo
