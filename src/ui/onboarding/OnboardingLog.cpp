#include "ui/onboarding/OnboardingLog.h"

namespace kavelo {

// Debug lines are off unless a rule turns them on; every other level is on.
Q_LOGGING_CATEGORY(lcOnboarding, "kavelo.onboarding", QtInfoMsg)

} // namespace kavelo
