import QtQuick
import Kavelo.Design

// A large symbol (32 points, medium) filled with a brand gradient, shifted by `contentOffset`.
Item {
    id: view

    property string systemImage
    property var gradientStops: Kavelo.irisAmber
    property point contentOffset: Qt.point(0, 0) // qmllint disable

    implicitWidth: 44
    implicitHeight: 44
    GradientGlyph {
        objectName: "gradientGlyph"
        x: view.contentOffset.x // qmllint disable
        y: view.contentOffset.y // qmllint disable
        width: parent.width
        height: parent.height
        text: KaveloIcons.glyph(view.systemImage)
        fontFamily: Kavelo.iconFamily
        // As Icon sizes its glyphs: Material glyphs fill less of their em than system symbols.
        pixelSize: Math.round(32 * 1.3)
        colors: view.gradientStops
    }
}
