#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kavelo {

// The steps of onboarding in the order they are shown; the last one shown is persisted by its raw
// value so that onboarding can resume there.
enum class OnboardingStep {
    welcome,
    shortcut,
    screenRecording,
    tryCapture,
    finish,
};

QString rawValue(OnboardingStep step);
// Exact, case-sensitive; any other string is no step.
std::optional<OnboardingStep> onboardingStepFromRawValue(const QString &raw);
const QList<OnboardingStep> &allOnboardingSteps();

} // namespace kavelo
