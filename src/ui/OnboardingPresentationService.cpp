#include "ui/OnboardingPresentationService.h"

#include "core/ConsoleLog.h"

namespace kavelo {

void OnboardingPresentationService::presentOnboarding()
{
    logLine(QStringLiteral("Onboarding window is not available in this build yet."));
}

void OnboardingPresentationService::dismissOnboarding()
{
    // No window is ever open yet, so there is nothing to close.
}

} // namespace kavelo
