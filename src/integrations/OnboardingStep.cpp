/*
 * Maps each onboarding step to and from the string stored in settings. The list of all steps also
 * serves as the lookup table for parsing.
 */
#include "integrations/OnboardingStep.h"

namespace kavelo {

QString rawValue(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome:
        return QStringLiteral("welcome");
    case OnboardingStep::shortcut:
        return QStringLiteral("shortcut");
    case OnboardingStep::screenRecording:
        return QStringLiteral("screenRecording");
    case OnboardingStep::tryCapture:
        return QStringLiteral("tryCapture");
    case OnboardingStep::finish:
        return QStringLiteral("finish");
    }
    // Reached only by a value cast outside the declared enumerators, which gets an empty string.
    return {};
}

std::optional<OnboardingStep> onboardingStepFromRawValue(const QString &raw)
{
    // Linear scan over the five steps: "tryCapture" gives tryCapture, while "TryCapture" or an
    // empty string gives nullopt.
    for (OnboardingStep step : allOnboardingSteps()) {
        if (rawValue(step) == raw)
            return step;
    }
    return std::nullopt;
}

const QList<OnboardingStep> &allOnboardingSteps()
{
    // Built once, on the first call. Its order is the order in which onboarding shows the steps.
    static const QList<OnboardingStep> steps{OnboardingStep::welcome, OnboardingStep::shortcut,
                                             OnboardingStep::screenRecording, OnboardingStep::tryCapture,
                                             OnboardingStep::finish};
    return steps;
}

} // namespace kavelo
