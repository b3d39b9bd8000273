import QtQuick
import Kavelo.Design

// The keyboard focus ring: a 2-point KaveloIris outline drawn 3 points outside its parent control,
// following the control's corner radius. Shown only while `shown` (a control's visualFocus, which
// keyboard focus sets and a click does not), so pointer users never see it.
Rectangle {
    property bool shown: false
    property real cornerRadius: 8
    // Room between the control's edge and the ring.
    property real gap: 3

    anchors.fill: parent
    anchors.margins: -gap
    radius: cornerRadius + gap
    color: "transparent"
    border.width: 2
    border.color: Kavelo.iris
    visible: shown
    z: 1000
}
