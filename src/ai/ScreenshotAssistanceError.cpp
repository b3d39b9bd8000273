/*
 * Builds the free question error: its only case, an empty reply, becomes translated text for
 * Error, and the case is kept for callers.
 */
#include "ai/ScreenshotAssistanceError.h"

#include <QCoreApplication>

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
        return QCoreApplication::translate("kavelo::ScreenshotAssistanceError", "The AI service returned an empty response.");
    }
    return {};
}

} // namespace kavelo
