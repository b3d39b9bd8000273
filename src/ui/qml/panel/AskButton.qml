import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design

// "Ask ⏎" on the iris–amber gradient with its coloured glow.
AbstractButton {
    id: button

    hoverEnabled: true
    focusPolicy: Qt.TabFocus // qmllint disable
    Accessible.name: qsTr("Ask")
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.onPressAction: clicked()
    FocusRing { shown: button.visualFocus; cornerRadius: 8 }
    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 14
    opacity: enabled ? 1 : 0.4
    Behavior on opacity { NumberAnimation { duration: Kavelo.hoverDuration } }

    background: Item {
        KaveloShadow {
            anchors.fill: parent
            cornerRadius: 8
            style: !button.enabled ? "" : button.hovered ? "highlightedAskButton" : "askButton"
        }
        GradientFill {
            anchors.fill: parent
            radius: 8
            stops: Kavelo.irisAmber
            opacity: button.hovered ? 0.85 : 1
            Behavior on opacity { NumberAnimation { duration: Kavelo.hoverDuration; easing.type: Easing.OutQuad } } // qmllint disable
        }
    }
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 1
            spacing: 3
            KaveloText {
                text: qsTr("Ask")
                color: "white"
                font.pixelSize: 12
                font.weight: Font.Bold
            }
            Icon {
                name: "return"
                size: 8
                color: "white"
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: -2
            }
        }
    }
}
