import QtQuick
import Kavelo.Design

// A capsule with an iris symbol and a short title.
Rectangle {
    id: badge

    property string iconName
    property string title

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 10
    radius: height / 2
    color: Kavelo.surfaceRaised
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Icon { name: badge.iconName; size: 11; color: Kavelo.iris; anchors.verticalCenter: parent.verticalCenter }
        KaveloText {
            text: badge.title
            color: Kavelo.inkSecondary
            font.pixelSize: 11
            font.weight: Font.Medium
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
