import QtQuick
import Kavelo.Design

// The enlarged result image: a rounded bordered card, the image inset by 8 points. A tap anywhere
// closes it.
BorderedView {
    id: view

    required property var image
    signal closeRequested()

    borderWidth: 1
    borderColor: Kavelo.hairlineSoft
    cornerRadius: 14
    fill: Kavelo.surface
    fillOpacity: 0.95
    shapesWindow: true
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Enlarged result image")
    Accessible.description: qsTr("Click or press Esc to close")

    BitmapView {
        anchors.fill: parent
        anchors.margins: 7
        image: view.image // qmllint disable
        fillMode: BitmapView.Stretch
        radius: 8
    }
    TapHandler {
        gesturePolicy: TapHandler.WithinBounds
        onTapped: view.closeRequested()
    }
}
