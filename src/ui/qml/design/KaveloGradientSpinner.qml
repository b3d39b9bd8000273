import QtQuick
import Kavelo.Design

// An arc of 70 % of a circle, stroked with the brand ring, turning once per `rotationDuration`.
GradientShape {
    id: spinner

    property real size: 14
    property real rotationDuration: 1.0

    width: size
    height: size
    outline: GradientShape.Arc
    kind: GradientShape.Conic
    colors: Kavelo.brandRing
    arcFraction: 0.7
    lineWidth: 2
    FrameAnimation {
        running: spinner.visible
        onTriggered: spinner.startAngle = 360 * ((Date.now() / 1000 % spinner.rotationDuration) / spinner.rotationDuration)
    }
}
