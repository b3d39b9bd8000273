#pragma once

#include <QString>

#include <utility>

namespace kavelo {

// What an onboarding step shows above its title: a symbol (drawn as a gradient icon) or the
// application's own icon.
struct OnboardingStepIcon
{
    enum class Kind { system, appIcon };

    Kind kind = Kind::appIcon;
    // The symbol's name when kind is system; empty for the application icon.
    QString symbolName;

    static OnboardingStepIcon system(QString symbolName) { return {Kind::system, std::move(symbolName)}; }
    static OnboardingStepIcon appIcon() { return {Kind::appIcon, {}}; }

    friend bool operator==(const OnboardingStepIcon &, const OnboardingStepIcon &) = default;
};

} // namespace kavelo
