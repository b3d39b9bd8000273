import QtQuick
import Kavelo.Design
import Kavelo.OnboardingModels

// The screen-recording permission: the request, or once it was not granted, how to grant it.
Item {
    id: view

    required property OnboardingViewModel viewModel

    OnboardingScreenRecordingGuideView {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        visible: view.viewModel.needsAppRestart
        title: view.viewModel.screenRecordingGuideTitle
        steps: view.viewModel.screenRecordingGuideSteps
    }
    GradientButton {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !view.viewModel.needsAppRestart
        enabled: !view.viewModel.isRequestingScreenRecording
        text: qsTr("Allow screen recording")
        systemImage: "checkmark.shield.fill"
        onClicked: view.viewModel.requestScreenRecording()
    }
    // No desktop here has a settings page to send the user to: the desktop is asked again.
    GradientButton {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: view.viewModel.needsAppRestart
        enabled: !view.viewModel.isRequestingScreenRecording
        text: qsTr("Try again")
        systemImage: "arrow.clockwise"
        onClicked: view.viewModel.requestScreenRecording()
    }
}
