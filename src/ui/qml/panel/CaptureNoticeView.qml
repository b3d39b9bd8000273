import QtQuick
import Kavelo.Design

// Why a capture could not be taken, in one or two short lines. A click closes it.
PanelCard {
    id: notice

    required property string text
    signal closeRequested()

    shadowStyle: "actionTile"
    // Read out as an alert: it comes by itself and takes no focus.
    Accessible.role: Accessible.AlertMessage
    Accessible.name: notice.text
    implicitWidth: Math.min(380, row.implicitWidth + 24)
    implicitHeight: row.implicitHeight + 20

    Row {
        id: row
        x: 12
        y: 10
        width: notice.width - 24
        spacing: 8
        Icon {
            id: symbol
            name: "exclamationmark.triangle.fill"
            size: 13
            color: Kavelo.amber
            anchors.verticalCenter: parent.verticalCenter
        }
        KaveloText {
            id: message
            objectName: "noticeText"
            width: Math.min(implicitWidth, 380 - 24 - symbol.width - row.spacing)
            anchors.verticalCenter: parent.verticalCenter
            text: notice.text
            color: Kavelo.ink
            font.pixelSize: 12
            font.weight: Font.Medium
            wrapMode: Text.Wrap
        }
    }
    TapHandler {
        onTapped: notice.closeRequested()
    }
}
