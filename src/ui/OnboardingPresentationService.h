#pragma once

#include "ui/OnboardingPresenter.h"

namespace kavelo {

// The one onboarding window of the process. The window's views arrive with the onboarding
// screens; until then a request is answered with a line that says so.
class OnboardingPresentationService : public OnboardingPresenter
{
public:
    void presentOnboarding() override;
    void dismissOnboarding() override;
};

} // namespace kavelo
