import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design

// A full-width button: symbol and title in white bold 12 pt on a brand gradient.
AbstractButton {
    id: button

    property string systemImage
    property var gradientStops: Kavelo.irisAmber

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 16
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45
    focusPolicy: Qt.TabFocus // qmllint disable
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.onPressAction: clicked()

    background: Item {
        GradientFill {
            anchors.fill: parent
            radius: 8
            stops: button.gradientStops
            opacity: button.hovered && button.enabled ? 0.88 : 1
            Behavior on opacity { NumberAnimation { duration: Kavelo.hoverDuration; easing.type: Easing.OutQuad } } // qmllint disable
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: "black"
            opacity: button.pressed ? 0.12 : 0
        }
    }
    FocusRing { shown: button.visualFocus; cornerRadius: 8 }
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            Icon {
                name: button.systemImage
                size: 12
                color: "white"
                anchors.verticalCenter: parent.verticalCenter
                visible: button.systemImage.length > 0
            }
            KaveloText {
                text: button.text
                color: "white"
                font.pixelSize: 12
                font.weight: Font.Bold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
