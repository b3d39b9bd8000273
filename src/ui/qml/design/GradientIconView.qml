import QtQuick
import Kavelo.Design

// A large symbol in a brand colour pair: the glyph in the gradient's first stop over a soft glow of
// the second (a font glyph cannot take a gradient fill without shaders).
Item {
    id: view

    property string systemImage
    property var gradientStops: Kavelo.irisAmber
    property point contentOffset: Qt.point(0, 0)

    implicitWidth: 44
    implicitHeight: 44
    Icon {
        x: view.contentOffset.x + 1
        y: view.contentOffset.y + 1
        width: parent.width
        height: parent.height
        name: view.systemImage
        size: 32
        color: view.gradientStops[view.gradientStops.length - 1]
        opacity: 0.55
    }
    Icon {
        x: view.contentOffset.x
        y: view.contentOffset.y
        width: parent.width
        height: parent.height
        name: view.systemImage
        size: 32
        color: view.gradientStops[0]
    }
}
