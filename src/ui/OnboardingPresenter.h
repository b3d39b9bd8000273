#pragma once

namespace kavelo {

// Shows the onboarding window, creating it if needed.
class OnboardingPresenter
{
public:
    virtual ~OnboardingPresenter() = default;
    virtual void presentOnboarding() = 0;
};

} // namespace kavelo
