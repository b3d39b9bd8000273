import QtQuick
import Kavelo.Design
import Kavelo.OnboardingModels

// The onboarding window's content: the current step's header above that step's view.
Rectangle {
    id: container

    required property OnboardingViewModel viewModel

    implicitWidth: 350
    implicitHeight: 450
    color: Kavelo.background

    OnboardingStepHeaderView {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.topMargin: 28
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        header: container.viewModel.currentStepHeader
    }
    Loader {
        id: stepLoader
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.topMargin: 20
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        anchors.bottomMargin: 28
        sourceComponent: {
            switch (container.viewModel.currentStep) {
            case "shortcut": return shortcutStep
            case "screenRecording": return screenRecordingStep
            case "tryCapture": return tryCaptureStep
            case "finish": return finishStep
            }
            return welcomeStep
        }
    }

    Component { id: welcomeStep; OnboardingWelcomeStepView { viewModel: container.viewModel } } // qmllint disable unqualified
    Component { id: shortcutStep; OnboardingShortcutStepView { viewModel: container.viewModel } } // qmllint disable unqualified
    Component { id: screenRecordingStep; OnboardingScreenRecordingStepView { viewModel: container.viewModel } } // qmllint disable unqualified
    Component { id: tryCaptureStep; OnboardingTryCaptureStepView { viewModel: container.viewModel } } // qmllint disable unqualified
    Component { id: finishStep; OnboardingFinishStepView { viewModel: container.viewModel } } // qmllint disable unqualified
}
