import QtQuick
import Kavelo.Design

// Text in the design system's face; sizes are given in points as pixel sizes.
Text {
    color: Kavelo.ink
    font.family: Kavelo.fontFamily
    font.pixelSize: 12
}
