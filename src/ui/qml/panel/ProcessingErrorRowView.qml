import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design

// The error of the last composing, execution or question, with a retry where it can be repeated.
PanelCard {
    id: row

    // {"case", "message", "canRetry"}; empty when there is no error.
    property var error: ({})
    signal retry()

    shadowStyle: "actionTile"
    implicitHeight: content.implicitHeight + 16

    Row {
        id: content
        x: 8
        y: 8
        width: parent.width - 16
        spacing: 8
        Icon {
            id: symbol
            name: "exclamationmark.triangle.fill"
            size: 12
            color: Kavelo.amber
            anchors.verticalCenter: parent.verticalCenter
        }
        KaveloText {
            width: content.width - symbol.width - (retryButton.visible ? retryButton.width + 8 : 0) - 8
            anchors.verticalCenter: parent.verticalCenter
            text: row.error.message !== undefined ? row.error.message : ""
            color: Kavelo.inkSecondary
            font.pixelSize: 11
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
        }
        AbstractButton {
            id: retryButton
            visible: row.error.canRetry === true
            anchors.verticalCenter: parent.verticalCenter
            hoverEnabled: true
            focusPolicy: Qt.TabFocus // qmllint disable
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            Accessible.onPressAction: clicked()
            FocusRing { shown: retryButton.visualFocus; cornerRadius: 7 }
            text: qsTr("Retry")
            implicitWidth: retryLabel.implicitWidth + 20
            implicitHeight: retryLabel.implicitHeight + 10
            onClicked: row.retry()
            background: Rectangle {
                radius: 7
                color: Kavelo.wash(retryButton.hovered ? 0.12 : 0.07)
                border.width: 1
                border.color: Kavelo.wash(0.08)
            }
            contentItem: KaveloText {
                id: retryLabel
                text: retryButton.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
        }
    }
}
