/*
 * Supplies the fixed, translatable texts of onboarding: each step's title, subtitle and icon, the
 * welcome step's six feature rows, and the screen-recording guide. Every text here is looked up
 * through QCoreApplication::translate under the same context, so one translation context covers
 * them. The view model turns these values into QML maps and lists.
 */
#include "ui/onboarding/OnboardingStepContent.h"

#include <QCoreApplication>

namespace kavelo {

OnboardingStepContent OnboardingStepContent::forStep(OnboardingStep step)
{
    // Each enumerator has its own case. Only welcome uses the application icon; every other step
    // names a symbol.
    switch (step) {
    case OnboardingStep::welcome:
        return {QCoreApplication::translate("kavelo::OnboardingStep", "Welcome to Kavelo"),
                QCoreApplication::translate("kavelo::OnboardingStep", "Capture anything on your screen\nand turn it into action."), OnboardingStepIcon::appIcon()};
    case OnboardingStep::shortcut:
        return {QCoreApplication::translate("kavelo::OnboardingStep", "Your capture shortcut"), QCoreApplication::translate("kavelo::OnboardingStep", "Press it from anywhere to capture."),
                OnboardingStepIcon::system(QStringLiteral("command.square.fill"))};
    case OnboardingStep::screenRecording:
        return {QCoreApplication::translate("kavelo::OnboardingStep", "Allow screen recording"),
                QCoreApplication::translate("kavelo::OnboardingStep", "Your desktop requires this permission\nfor taking screenshots."),
                OnboardingStepIcon::system(QStringLiteral("rectangle.dashed.badge.record"))};
    case OnboardingStep::tryCapture:
        return {QCoreApplication::translate("kavelo::OnboardingStep", "Try your first capture"), QCoreApplication::translate("kavelo::OnboardingStep", "Press the shortcut and select any area."),
                OnboardingStepIcon::system(QStringLiteral("camera.viewfinder"))};
    case OnboardingStep::finish:
        return {QCoreApplication::translate("kavelo::OnboardingStep", "You're all set"), QCoreApplication::translate("kavelo::OnboardingStep", "Kavelo is in your system tray,\none shortcut away."),
                OnboardingStepIcon::system(QStringLiteral("menubar.arrow.up.rectangle"))};
    }
    // Reached only for a value outside the enumerators, such as one cast from an unchecked
    // integer. It yields empty texts and the icon's default kind, the application icon.
    return {};
}

const QList<OnboardingStepContent::Feature> &OnboardingStepContent::welcomeFeatures()
{
    // A function-local static, built on the first call. The translations are looked up then and
    // kept, so a translator installed afterwards does not change these texts. The returned
    // reference stays valid for the whole run.
    static const QList<Feature> features{
        {QStringLiteral("curlybraces"), QCoreApplication::translate("kavelo::OnboardingStep", "Extract code, explain errors")},
        {QStringLiteral("square.and.pencil"), QCoreApplication::translate("kavelo::OnboardingStep", "Create issues")},
        {QStringLiteral("eye.slash"), QCoreApplication::translate("kavelo::OnboardingStep", "Blur sensitive info")},
        {QStringLiteral("character.bubble"), QCoreApplication::translate("kavelo::OnboardingStep", "Translate text")},
        {QStringLiteral("calendar"), QCoreApplication::translate("kavelo::OnboardingStep", "Save events and contacts")},
        {QStringLiteral("ellipsis"), QCoreApplication::translate("kavelo::OnboardingStep", "And more")},
    };
    return features;
}

// Unlike the feature list, the guide texts are built on each call, so they follow whatever
// translator is current when asked.
QString OnboardingStepContent::screenRecordingGuideTitle()
{
    return QCoreApplication::translate("kavelo::OnboardingStep", "To enable screenshot capturing for Kavelo:");
}

QStringList OnboardingStepContent::screenRecordingGuideSteps()
{
    // Desktops that ask through the screenshot portal ask again when asked again (or, once told
    // no, keep the choice in their privacy settings); the answer reaches the running process at
    // once, and so does a capture that works.
    return {QCoreApplication::translate("kavelo::OnboardingStep", "1. Click \"Try again\" below."),
            QCoreApplication::translate("kavelo::OnboardingStep", "2. Allow Kavelo to take screenshots when your\n    desktop asks (or in its privacy settings)."),
            QCoreApplication::translate("kavelo::OnboardingStep", "3. Or capture with your shortcut: a capture\n    that works completes this step.")};
}

} // namespace kavelo
