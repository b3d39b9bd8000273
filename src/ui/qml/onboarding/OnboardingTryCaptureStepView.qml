import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design
import Kavelo.OnboardingModels

// Try a capture: the shortcut to press, and a way to skip.
Item {
    id: view

    required property OnboardingViewModel viewModel

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 6
        spacing: 6
        Accessible.role: Accessible.StaticText
        Accessible.name: qsTr("Capture shortcut: %1").arg(Array.from(view.viewModel.shortcutKeys).join("+"))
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
        focusPolicy: Qt.TabFocus // qmllint disable
        Accessible.name: skipLabel.text
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        Accessible.onPressAction: clicked()
        onClicked: view.viewModel.advance()
        FocusRing { shown: skip.visualFocus; cornerRadius: 6 }
        background: Item {}
        contentItem: KaveloText {
            id: skipLabel
            text: qsTr("Skip this step")
            color: skip.hovered ? Kavelo.ink : Kavelo.inkSecondary
            font.pixelSize: 11
            font.weight: Font.Medium
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
