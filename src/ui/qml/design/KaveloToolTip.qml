import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design

// The design's tooltip: a small raised capsule with a hairline edge and the help text in 11-point
// medium ink, shown after a short rest of the pointer.
ToolTip {
    id: tip

    delay: 600
    padding: 6
    leftPadding: 8
    rightPadding: 8
    contentItem: KaveloText {
        text: tip.text
        color: Kavelo.ink
        font.pixelSize: 11
        font.weight: Font.Medium
    }
    background: Rectangle {
        radius: 6
        color: Kavelo.surfaceRaised
        border.width: 1
        border.color: Kavelo.hairline
    }
}
