#pragma once

#include "integrations/OnboardingStep.h"
#include "ui/onboarding/OnboardingStepIcon.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kavelo {

// The fixed texts of onboarding: each step's header and the welcome step's feature list. Texts that
// name the desktop are worded for Linux desktops; "\n" is a line break inside a text.
struct OnboardingStepContent
{
    QString title;
    QString subtitle;
    OnboardingStepIcon icon;

    static OnboardingStepContent forStep(OnboardingStep step);

    struct Feature
    {
        QString symbolName;
        QString text;
    };
    // Shown as three rows of two, in this order.
    static const QList<Feature> &welcomeFeatures();

    // The guide shown once the screen-recording request was not granted.
    static QString screenRecordingGuideTitle();
    static QStringList screenRecordingGuideSteps();
};

} // namespace kavelo
