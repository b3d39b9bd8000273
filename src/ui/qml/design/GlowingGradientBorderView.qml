import QtQuick
import Kavelo.Design

// A rounded border drawn inside the edge with the brand ring turning once per `rotationDuration`.
GradientShape {
    id: border

    property real cornerRadius: 14
    property real rotationDuration: 3.0

    radius: cornerRadius
    kind: GradientShape.Conic
    colors: Kavelo.brandRing
    lineWidth: 1.5
    FrameAnimation {
        running: border.visible
        onTriggered: border.startAngle = 360 * ((Date.now() / 1000 % border.rotationDuration) / border.rotationDuration)
    }
}
