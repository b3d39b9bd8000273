import QtQuick
import Kavelo.Design
import Kavelo.SettingsModels

// The General section: the capture shortcut, what a capture copies, and launch at login.
Column {
    id: view

    required property GeneralSettingsViewModel viewModel

    spacing: 20

    // Leaving the section ends a recording in progress without a change.
    Component.onDestruction: viewModel.finishShortcutRecording()

    SettingsGroupView {
        title: qsTr("Keyboard shortcut")
        ShortcutRecorderView {
            visible: view.viewModel.canRecordShortcut
            keys: view.viewModel.shortcutKeys
            isRecording: view.viewModel.isRecordingShortcut
            onToggleRecording: view.viewModel.toggleShortcutRecording()
        }
        KaveloText {
            width: parent.width
            visible: text.length > 0
            text: view.viewModel.shortcutHint
            color: Kavelo.inkSecondary
            font.pixelSize: 11
            wrapMode: Text.WordWrap
        }
        // Where the desktop binds the shortcut itself this is the how-to, which the user may copy.
        TextEdit {
            width: parent.width
            visible: view.viewModel.shortcutProblem.length > 0
            text: view.viewModel.shortcutProblem
            color: view.viewModel.canRecordShortcut ? Kavelo.amber : Kavelo.ink
            font.family: Kavelo.fontFamily
            font.pixelSize: 12
            wrapMode: Text.WordWrap
            readOnly: true
            selectByMouse: true
        }
    }
    SettingsGroupView {
        title: qsTr("On capture")
        Row {
            spacing: 12
            KaveloText {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Automatically copy")
                font.pixelSize: 12
                font.weight: Font.Medium
            }
            SegmentedPicker {
                anchors.verticalCenter: parent.verticalCenter
                options: view.viewModel.captureAutoCopyOptions
                currentValue: view.viewModel.captureAutoCopyOption
                onActivated: rawValue => view.viewModel.captureAutoCopyOption = rawValue
            }
        }
        KaveloText {
            width: parent.width
            text: qsTr("The selected item is copied to the clipboard right after every capture.")
            color: Kavelo.inkSecondary
            font.pixelSize: 11
            wrapMode: Text.WordWrap
        }
    }
    SettingsGroupView {
        title: qsTr("Startup")
        KaveloSwitch {
            width: parent.width
            text: qsTr("Launch Kavelo at login")
            checked: view.viewModel.isLaunchAtLoginEnabled
            onToggled: view.viewModel.isLaunchAtLoginEnabled = checked
        }
    }
}
