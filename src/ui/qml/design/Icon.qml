import QtQuick
import Kavelo.Design

// One symbol by its catalog name (see KaveloIcons), `size` points tall.
Text {
    property string name
    property real size: 12

    text: KaveloIcons.glyph(name)
    color: Kavelo.ink
    font.family: Kavelo.iconFamily
    // Material glyphs fill less of their em than the system symbols they stand in for.
    font.pixelSize: Math.round(size * 1.3)
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
