import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design

// One of the product's links: its title with an outward arrow; opens with the desktop.
AbstractButton {
    id: link

    property string urlPath

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight + 2
    hoverEnabled: true
    focusPolicy: Qt.TabFocus // qmllint disable
    Accessible.role: Accessible.Link
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.onPressAction: clicked()
    FocusRing { shown: link.visualFocus; cornerRadius: 4 }
    onClicked: Qt.openUrlExternally(urlPath)

    background: Item {}
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            spacing: 4
            KaveloText {
                text: link.text
                color: Kavelo.amber
                font.pixelSize: 12
                font.weight: Font.Medium
                font.underline: link.hovered
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow.up.right"
                size: 10
                color: Kavelo.amber
                font.weight: Font.DemiBold
            }
        }
    }
}
