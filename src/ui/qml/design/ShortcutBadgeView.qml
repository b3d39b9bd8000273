import QtQuick
import Kavelo.Design

// A keyboard shortcut as a faint label ("Ctrl+1").
Rectangle {
    property string shortcutText

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 6
    radius: 5
    color: Kavelo.wash(0.06)
    border.width: 1
    border.color: Kavelo.wash(0.05)
    KaveloText {
        id: label
        anchors.centerIn: parent
        text: parent.shortcutText
        color: Kavelo.ink
        opacity: 0.8
        font.pixelSize: 10
        font.weight: Font.Medium
    }
}
