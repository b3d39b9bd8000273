/*
 * Builds the error's text from its case, translated in the "kavelo::ScreenshotSavingError"
 * context.
 */
#include "integrations/ScreenshotSavingError.h"

#include <QCoreApplication>

namespace kavelo {

ScreenshotSavingError::ScreenshotSavingError(Case errorCase)
    : Error(message(errorCase))
    , m_case(errorCase)
{
}

QString ScreenshotSavingError::message(Case errorCase)
{
    switch (errorCase) {
    case Case::convertingFailed:
        return QCoreApplication::translate("kavelo::ScreenshotSavingError", "Failed to convert screenshot as PNG.");
    }
    // Empty text only for a value outside the enum.
    return {};
}

} // namespace kavelo
