/*
 * Builds the image covering error: its one case maps to a translated message, which goes to Error,
 * and the case is kept for callers.
 */
#include "ai/ImageBlurringError.h"

#include <QCoreApplication>

namespace kavelo {

ImageBlurringError::ImageBlurringError(Case errorCase)
    : Error(message(errorCase))
    , m_case(errorCase)
{
}

QString ImageBlurringError::message(Case errorCase)
{
    switch (errorCase) {
    case Case::renderingFailed:
        return QCoreApplication::translate("kavelo::ImageBlurringError", "Failed to render the blurred image.");
    }
    return {};
}

} // namespace kavelo
