import QtQuick
import Kavelo.Design

// A horizontal rule, optionally interrupted by a short text.
Item {
    id: separator

    property string text
    property real lineWidth: 1
    property color lineColor: Kavelo.hairline
    property real fontSize: 10
    property color fontColor: Kavelo.tertiary

    implicitHeight: Math.max(lineWidth, label.visible ? label.implicitHeight : 0)
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: label.visible ? (parent.width - label.implicitWidth) / 2 - 8 : parent.width
        height: separator.lineWidth
        color: separator.lineColor
    }
    KaveloText {
        id: label
        anchors.centerIn: parent
        visible: separator.text.length > 0
        text: separator.text
        color: separator.fontColor
        font.pixelSize: separator.fontSize
    }
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        visible: label.visible
        width: (parent.width - label.implicitWidth) / 2 - 8
        height: separator.lineWidth
        color: separator.lineColor
    }
}
