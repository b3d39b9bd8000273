#pragma once

namespace kavelo {

// Shows the onboarding window, creating it if needed, and closes it when onboarding is finished.
class OnboardingPresenter
{
public:
    virtual ~OnboardingPresenter() = default;
    virtual void presentOnboarding() = 0;
    // Closes the window if there is one.
    virtual void dismissOnboarding() = 0;
};

} // namespace kavelo
