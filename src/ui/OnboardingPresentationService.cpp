#include "ui/OnboardingPresentationService.h"

#include "core/ConsoleLog.h"

namespace kavelo {

void OnboardingPresentationService::presentOnboarding()
{
    logLine(QStringLiteral("Onboarding window is not available in this build yet."));
}

} // namespace kavelo
