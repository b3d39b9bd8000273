#include "ui/onboarding/OnboardingStepContent.h"

namespace kavelo {

OnboardingStepContent OnboardingStepContent::forStep(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome:
        return {QStringLiteral("Welcome to Kavelo"),
                QStringLiteral("Capture anything on your screen\nand turn it into action."), OnboardingStepIcon::appIcon()};
    case OnboardingStep::shortcut:
        return {QStringLiteral("Your capture shortcut"), QStringLiteral("Press it from anywhere to capture."),
                OnboardingStepIcon::system(QStringLiteral("command.square.fill"))};
    case OnboardingStep::screenRecording:
        return {QStringLiteral("Allow screen recording"),
                QStringLiteral("Your desktop requires this permission\nfor taking screenshots."),
                OnboardingStepIcon::system(QStringLiteral("rectangle.dashed.badge.record"))};
    case OnboardingStep::tryCapture:
        return {QStringLiteral("Try your first capture"), QStringLiteral("Press the shortcut and select any area."),
                OnboardingStepIcon::system(QStringLiteral("camera.viewfinder"))};
    case OnboardingStep::finish:
        return {QStringLiteral("You're all set"), QStringLiteral("Kavelo is in your system tray,\none shortcut away."),
                OnboardingStepIcon::system(QStringLiteral("menubar.arrow.up.rectangle"))};
    }
    return {};
}

const QList<OnboardingStepContent::Feature> &OnboardingStepContent::welcomeFeatures()
{
    static const QList<Feature> features{
        {QStringLiteral("curlybraces"), QStringLiteral("Extract code, explain errors")},
        {QStringLiteral("square.and.pencil"), QStringLiteral("Create issues")},
        {QStringLiteral("eye.slash"), QStringLiteral("Blur sensitive info")},
        {QStringLiteral("character.bubble"), QStringLiteral("Translate text")},
        {QStringLiteral("calendar"), QStringLiteral("Save events and contacts")},
        {QStringLiteral("ellipsis"), QStringLiteral("And more")},
    };
    return features;
}

QString OnboardingStepContent::screenRecordingGuideTitle()
{
    return QStringLiteral("To enable screenshot capturing for Kavelo:");
}

QStringList OnboardingStepContent::screenRecordingGuideSteps()
{
    // Desktops that ask through the screenshot portal keep the choice in their privacy or
    // application settings; the permission reaches a running process only after a restart.
    return {QStringLiteral("1. Click \"Open Settings\" below."),
            QStringLiteral("2. Allow Kavelo to take screenshots\n    (privacy or application permissions)."),
            QStringLiteral("3. Quit and reopen Kavelo.")};
}

} // namespace kavelo
