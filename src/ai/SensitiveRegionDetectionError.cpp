/*
 * Builds the detector's error: the case picks a translated text, which goes to the Error base at
 * construction while the case itself is kept for errorCase().
 */
#include "ai/SensitiveRegionDetectionError.h"

#include <QCoreApplication>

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
        return QCoreApplication::translate("kavelo::SensitiveRegionDetectionError", "The AI service returned an invalid response.");
    }
    // A value outside the listed case yields an empty message.
    return {};
}

} // namespace kavelo
