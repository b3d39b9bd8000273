import QtQuick
import Kavelo.Design

// A placeholder shape of redacted content with the shimmer passing over it; every skeleton bar
// shares the wall-clock phase, so the bars of one view glint together.
Rectangle {
    radius: 4
    color: Kavelo.wash(0.09)
    clip: true
    ShimmerEffect {
        anchors.fill: parent
        duration: 1.4
    }
}
