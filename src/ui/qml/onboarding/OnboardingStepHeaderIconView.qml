import QtQuick
import Kavelo.Design

// The step's picture in a 96-point frame: the application's icon, or a symbol in brand colours.
Item {
    id: view

    property string symbolName
    property bool usesAppIcon

    implicitWidth: 96
    implicitHeight: 96

    // The application's icon: the capture viewfinder on the brand gradient.
    Item {
        anchors.centerIn: parent
        width: 76
        height: 76
        visible: view.usesAppIcon
        KaveloShadow { anchors.fill: parent; style: "highlightedActionTile"; cornerRadius: 18 }
        GradientFill {
            anchors.fill: parent
            radius: 18
            stops: Kavelo.irisAmber
        }
        Icon {
            anchors.fill: parent
            name: "camera.viewfinder"
            size: 38
            color: "white"
        }
    }
    GradientIconView {
        anchors.centerIn: parent
        visible: !view.usesAppIcon
        systemImage: view.symbolName
        scale: 1.5
    }
}
