import QtQuick
import Kavelo.Design

// One key of a keyboard shortcut, drawn as a raised cap.
Item {
    id: cap

    property string key

    implicitWidth: Math.max(32, label.implicitWidth + 18)
    implicitHeight: 32
    KaveloShadow { anchors.fill: parent; style: "actionTile"; cornerRadius: 7 }
    Rectangle {
        anchors.fill: parent
        radius: 7
        color: Kavelo.surfaceRaised
        border.width: 1
        border.color: Kavelo.hairline
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.tint(Kavelo.surfaceRaised, Kavelo.wash(0.10)) }
            GradientStop { position: 0.5; color: Kavelo.surfaceRaised }
        }
    }
    KaveloText {
        id: label
        anchors.centerIn: parent
        text: cap.key
        Accessible.ignored: true // whoever shows the caps names the whole shortcut
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }
}
