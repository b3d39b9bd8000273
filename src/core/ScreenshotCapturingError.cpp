/*
 * Maps each ScreenshotCapturingError case to a translated user-facing message; the constructor
 * passes that text to the Error base and keeps the case, so callers can branch on the case while
 * showing the message.
 */
#include "core/ScreenshotCapturingError.h"

#include <QCoreApplication>

namespace kavelo {

ScreenshotCapturingError::ScreenshotCapturingError(Case errorCase)
    : Error(message(errorCase))
    , m_case(errorCase)
{
}

QString ScreenshotCapturingError::message(Case errorCase)
{
    switch (errorCase) {
    case Case::permissionDenied:
        return QCoreApplication::translate("kavelo::ScreenshotCapturingError", "Screen recording permission is required to capture screenshots.");
    case Case::capturingCancelled:
        return QCoreApplication::translate("kavelo::ScreenshotCapturingError", "Screenshot selection was cancelled.");
    case Case::invalidSelection:
        return QCoreApplication::translate("kavelo::ScreenshotCapturingError", "Captured screenshot data is invalid.");
    case Case::selectionSpansScreens:
        return QCoreApplication::translate("kavelo::ScreenshotCapturingError", "The selection spans more than one screen. Select an area on a single screen.");
    }
    // Reached only for a value outside the four listed cases, which gets an empty message.
    return {};
}

} // namespace kavelo
