pragma ComponentBehavior: Bound
import QtQuick
import Kavelo.Design

// How to grant screen recording by hand, on a raised panel.
Rectangle {
    id: guide

    property string title
    property var steps: []

    implicitHeight: column.implicitHeight + 24
    height: implicitHeight
    radius: 10
    color: Kavelo.surfaceRaised
    border.width: 1
    border.color: Kavelo.hairlineSoft

    Column {
        id: column
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 6
        KaveloText {
            width: parent.width
            text: guide.title
            font.pixelSize: 12
            font.weight: Font.Medium
            wrapMode: Text.WordWrap
        }
        Repeater {
            model: guide.steps
            KaveloText {
                required property string modelData
                width: column.width
                text: modelData
                color: Kavelo.inkSecondary
                font.pixelSize: 12
                wrapMode: Text.WordWrap
            }
        }
    }
}
