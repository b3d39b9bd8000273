import QtQuick
import Kavelo.Design

// A titled group of settings: the title in small capitals above its rows on a bordered surface.
Column {
    id: group

    property string title
    default property alias content: rows.data

    width: parent ? parent.width : implicitWidth
    spacing: 6

    KaveloText {
        text: group.title
        font.capitalization: Font.AllUppercase
        color: Kavelo.inkSecondary
        font.pixelSize: 9
        font.weight: Font.Bold
        font.letterSpacing: 1
        leftPadding: 2
    }
    BorderedView {
        width: group.width
        height: rows.implicitHeight + 28
        cornerRadius: 12
        borderColor: Kavelo.hairlineSoft
        fill: Kavelo.surface
        fillOpacity: 1
        Column {
            id: rows
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 10
        }
    }
}
