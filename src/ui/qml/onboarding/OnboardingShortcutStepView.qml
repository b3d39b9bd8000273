import QtQuick
import Kavelo.Design
import Kavelo.Settings
import Kavelo.OnboardingModels

// The capture shortcut, which a click lets the user change.
Item {
    id: view

    required property OnboardingViewModel viewModel

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        width: parent.width
        spacing: 6
        ShortcutRecorderView {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.viewModel.canRecordShortcut
            keys: view.viewModel.shortcutKeys
            isRecording: view.viewModel.isRecordingShortcut
            onToggleRecording: view.viewModel.toggleShortcutRecording()
        }
        KaveloText {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.viewModel.canRecordShortcut
            text: qsTr("Click to change")
            color: Kavelo.inkSecondary
            font.pixelSize: 11
            font.weight: Font.Medium
        }
        // Where the desktop binds the shortcut itself this is the how-to, which the user may copy.
        TextEdit {
            width: parent.width
            topPadding: 4
            visible: view.viewModel.shortcutProblem.length > 0
            text: view.viewModel.shortcutProblem
            color: view.viewModel.canRecordShortcut ? Kavelo.amber : Kavelo.ink
            font.family: Kavelo.fontFamily
            font.pixelSize: view.viewModel.canRecordShortcut ? 11 : 12
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            readOnly: true
            selectByMouse: true
        }
    }
    GradientButton {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        text: qsTr("Continue")
        systemImage: "arrow.right"
        onClicked: view.viewModel.advance()
    }
}
