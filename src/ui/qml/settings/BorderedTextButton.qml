import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design

// A small bordered push button for actions inside a settings row.
AbstractButton {
    id: button

    implicitWidth: label.implicitWidth + 20
    implicitHeight: 24
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45
    focusPolicy: Qt.TabFocus // qmllint disable
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.onPressAction: clicked()
    FocusRing { shown: button.visualFocus; cornerRadius: 6 }

    background: Rectangle {
        radius: 6
        color: button.pressed ? Kavelo.wash(0.12) : button.hovered ? Kavelo.wash(0.07) : Kavelo.surfaceRaised
        border.width: 1
        border.color: Kavelo.hairline
        Behavior on color { ColorAnimation { duration: Kavelo.hoverDuration } }
    }
    contentItem: KaveloText {
        id: label
        text: button.text
        font.pixelSize: 12
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
