import QtQuick
import Kavelo.Design

// The capture as a thumbnail in an 88 × 56 frame on a dark mat.
BorderedView { // qmllint disable
    property alias image: bitmap.image

    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Captured screenshot")
    implicitWidth: 88 + 2
    implicitHeight: 56 + 2
    borderWidth: 1
    borderColor: Kavelo.hairlineSoft
    cornerRadius: 8
    fill: Kavelo.inkOnLight
    fillOpacity: 1
    BitmapView {
        id: bitmap
        anchors.fill: parent
        fillMode: BitmapView.PreserveAspectFit
        radius: 7
    }
}
