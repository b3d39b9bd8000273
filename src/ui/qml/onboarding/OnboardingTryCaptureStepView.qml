import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design

// Try a capture: the shortcut to press, and a way to skip.
Item {
    id: view

    required property QtObject viewModel

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 6
        spacing: 6
        Repeater {
            model: view.viewModel.shortcutKeys
            KeyCapView {
                required property string modelData
                key: modelData
            }
        }
    }
    AbstractButton {
        id: skip
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        implicitWidth: skipLabel.implicitWidth + 16
        implicitHeight: skipLabel.implicitHeight + 8
        hoverEnabled: true
        onClicked: view.viewModel.advance()
        background: Item {}
        contentItem: KaveloText {
            id: skipLabel
            text: "Skip this step"
            color: skip.hovered ? Kavelo.ink : Kavelo.inkSecondary
            font.pixelSize: 11
            font.weight: Font.Medium
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
