import QtQuick
import Kavelo.Design
import Kavelo.Settings
import Kavelo.OnboardingModels

// The last step: a note on per-action permissions, the launch-at-login choice, and done.
Item {
    id: view

    required property OnboardingViewModel viewModel

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 12
        KaveloText {
            width: parent.width
            text: qsTr("Some actions will ask for their own permission the first time you use them.")
            color: Kavelo.inkSecondary
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        KaveloSwitch {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 210
            text: qsTr("Launch Kavelo at startup")
            checked: view.viewModel.isLaunchAtLoginEnabled
            onToggled: view.viewModel.isLaunchAtLoginEnabled = checked
        }
    }
    GradientButton {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        text: qsTr("Finish")
        systemImage: "checkmark"
        onClicked: view.viewModel.finishOnboarding()
    }
}
