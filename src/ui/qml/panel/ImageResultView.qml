import QtQuick
import Kavelo.Design

// An image result fitted within 420 × 300 points with rounded corners; the header's expand button
// opens it large.
Item { // qmllint disable
    id: view

    property alias image: bitmap.image
    readonly property size fitted: { // qmllint disable
        const source = bitmap.sourceSize
        if (source.width <= 0 || source.height <= 0)
            return Qt.size(0, 0)
        const k = Math.min(Math.min(420, width) / source.width, 300 / source.height, 1)
        return Qt.size(source.width * k, source.height * k)
    }

    implicitHeight: fitted.height + 8 // qmllint disable
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Result image")
    BitmapView {
        id: bitmap
        anchors.horizontalCenter: parent.horizontalCenter
        y: 2
        width: view.fitted.width // qmllint disable
        height: view.fitted.height // qmllint disable
        fillMode: BitmapView.Stretch
        radius: 8
    }
}
