import QtQuick
import Kavelo.Design

// A light band that sweeps over the item it fills once per `duration` seconds. The phase comes
// from the wall clock, so every shimmer with the same duration moves in step.
Item {
    id: shimmer

    property real duration: 1.4
    property real phase: 0

    clip: true
    FrameAnimation {
        running: shimmer.visible
        onTriggered: shimmer.phase = (Date.now() / 1000 % shimmer.duration) / shimmer.duration
    }
    // Painted rather than a Rectangle gradient: the software renderer draws a horizontal
    // Rectangle gradient with alpha stops as a dark block.
    GradientShape {
        width: shimmer.width * 0.4
        height: shimmer.height
        x: 1.4 * shimmer.width * shimmer.phase - 0.4 * shimmer.width
        kind: GradientShape.Horizontal
        colors: [Qt.rgba(1, 1, 1, 0), Qt.rgba(1, 1, 1, 0.35), Qt.rgba(1, 1, 1, 0)]
    }
}
