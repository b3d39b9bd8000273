import QtQuick
import Kavelo.Design

// A checkmark and a short text in white on the action's gradient.
Item {
    id: badge

    property var gradientStops: Kavelo.irisAmber
    property string text
    property string symbol: "checkmark"

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 6
    GradientFill {
        anchors.fill: parent
        radius: 6
        stops: badge.gradientStops
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Icon {
            name: badge.symbol
            size: 10
            color: "white"
            visible: badge.symbol.length > 0
            anchors.verticalCenter: parent.verticalCenter
        }
        KaveloText {
            text: badge.text
            color: "white"
            font.pixelSize: 10
            font.weight: Font.Bold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
