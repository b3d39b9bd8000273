import QtQuick
import Kavelo.Design

// A coloured status word.
KaveloText {
    property string title

    text: title
    font.pixelSize: 11
    font.weight: Font.Medium
}
