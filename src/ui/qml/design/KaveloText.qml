import QtQuick
import Kavelo.Design

// Text in the design system's face; sizes are given in points as pixel sizes. Screen readers read
// it as static text.
Text {
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    color: Kavelo.ink
    font.family: Kavelo.fontFamily
    font.pixelSize: 12
}
