import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design

// A labelled on/off switch: the label leading, the switch trailing.
AbstractButton {
    id: control

    checkable: true
    implicitWidth: label.implicitWidth + track.width + 16
    implicitHeight: 24
    hoverEnabled: true
    focusPolicy: Qt.TabFocus // qmllint disable
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Keys.onReturnPressed: { toggle(); toggled() }
    Keys.onEnterPressed: { toggle(); toggled() }
    Accessible.onPressAction: { toggle(); toggled() }
    Accessible.onToggleAction: { toggle(); toggled() }
    FocusRing { shown: control.visualFocus; cornerRadius: 10; gap: 6 }

    background: Item {}
    contentItem: Item {
        KaveloText {
            id: label
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        Rectangle {
            id: track
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 20
            radius: 10
            color: control.checked ? Kavelo.iris : Kavelo.hairline
            Behavior on color { ColorAnimation { duration: Kavelo.hoverDuration } }
            Rectangle {
                width: 16
                height: 16
                radius: 8
                y: 2
                x: control.checked ? parent.width - width - 2 : 2
                color: "white"
                Behavior on x { NumberAnimation { duration: Kavelo.hoverDuration; easing.type: Easing.OutQuad } } // qmllint disable
            }
        }
    }
}
