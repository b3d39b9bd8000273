#include "ai/ScreenshotAssistanceError.h"

namespace kavelo {

ScreenshotAssistanceError::ScreenshotAssistanceError(Case errorCase)
    : Error(message(errorCase))
    , m_case(errorCase)
{
}

QString ScreenshotAssistanceError::message(Case errorCase)
{
    switch (errorCase) {
    case Case::emptyResponse:
        return QStringLiteral("The AI service returned an empty response.");
    }
    return {};
}

} // namespace kavelo
