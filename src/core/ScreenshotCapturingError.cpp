#include "core/ScreenshotCapturingError.h"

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
        return QStringLiteral("Screen recording permission is required to capture screenshots.");
    case Case::capturingCancelled:
        return QStringLiteral("Screenshot selection was cancelled.");
    case Case::invalidSelection:
        return QStringLiteral("Captured screenshot data is invalid.");
    case Case::selectionSpansScreens:
        return QStringLiteral("The selection spans more than one screen. Select an area on a single screen.");
    }
    return {};
}

} // namespace kavelo
