import QtQuick
import Kavelo.Design

// One system permission: symbol, title and description, and its status or the way to get it.
Item {
    id: row

    property string symbolName
    property string title
    property string description
    // "granted", "denied" or "notDetermined".
    property string status: "notDetermined"
    signal allowRequested()
    signal openSettingsRequested()

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(texts.implicitHeight, 28)

    Icon {
        id: symbol
        width: 24
        height: 24
        anchors.verticalCenter: parent.verticalCenter
        name: row.symbolName
        size: 16
        color: Kavelo.iris
    }
    Column {
        id: texts
        anchors.left: symbol.right
        anchors.leftMargin: 10
        anchors.right: statusArea.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        KaveloText {
            text: row.title
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        KaveloText {
            width: parent.width
            text: row.description
            color: Kavelo.inkSecondary
            font.pixelSize: 11
            wrapMode: Text.WordWrap
        }
    }
    Item {
        id: statusArea
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(granted.implicitWidth, openSettings.implicitWidth, allow.implicitWidth)
        height: 24
        KaveloText {
            id: granted
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: row.status === "granted"
            text: qsTr("Granted")
            color: Kavelo.jade
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        BorderedTextButton {
            id: openSettings
            anchors.right: parent.right
            visible: row.status === "denied"
            text: qsTr("Open Settings")
            onClicked: row.openSettingsRequested()
        }
        BorderedTextButton {
            id: allow
            anchors.right: parent.right
            visible: row.status !== "granted" && row.status !== "denied"
            text: qsTr("Allow")
            onClicked: row.allowRequested()
        }
    }
}
