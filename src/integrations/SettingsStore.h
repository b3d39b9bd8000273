#pragma once

#include "integrations/CaptureAutoCopyOption.h"
#include "integrations/OnboardingStep.h"

#include <optional>

namespace kavelo {

// The user's preferences outside a single capture. Synchronous, no change notifications: every
// reader asks for the current value when it needs it.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;

    // False when never set.
    virtual bool isOnboardingCompleted() const = 0;
    // `image` when never set or not one of the raw values.
    virtual CaptureAutoCopyOption captureAutoCopyOption() const = 0;
    // None when never set or not one of the raw values.
    virtual std::optional<OnboardingStep> onboardingStep() const = 0;

    virtual void setOnboardingCompleted(bool completed) = 0;
    virtual void setCaptureAutoCopyOption(CaptureAutoCopyOption option) = 0;
    virtual void setOnboardingStep(OnboardingStep step) = 0;
};

} // namespace kavelo
