import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design

// The TEAM caption above a menu of the workspace's teams ("Name (KEY)"), in the order listed.
Column {
    id: picker

    property var labels: []
    property int selectedIndex: -1
    signal chosen(int index)

    spacing: 4

    KaveloText {
        text: qsTr("TEAM")
        color: Kavelo.inkSecondary
        font.pixelSize: 9
        font.weight: Font.Bold
        font.letterSpacing: 1
    }
    ComboBox {
        id: menu
        objectName: "linearTeamMenu"
        width: Math.min(picker.width, 260)
        implicitHeight: 26
        model: picker.labels
        currentIndex: picker.selectedIndex
        enabled: picker.enabled
        onActivated: (index) => picker.chosen(index)
        Accessible.name: qsTr("Team")
        font.family: Kavelo.fontFamily
        font.pixelSize: 12
        font.weight: Font.Medium

        contentItem: KaveloText {
            leftPadding: 8
            rightPadding: menu.indicator.width + 6
            text: menu.currentIndex >= 0 ? menu.displayText : "—"
            color: menu.currentIndex >= 0 ? Kavelo.ink : Kavelo.tertiary
            font: menu.font
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        indicator: Icon {
            x: menu.width - width - 6
            y: (menu.height - height) / 2
            name: "chevron.up.chevron.down"
            size: 10
            color: Kavelo.inkSecondary
        }
        background: Rectangle {
            radius: 6
            color: menu.hovered && menu.enabled ? Qt.lighter(Kavelo.surfaceRaised, Kavelo.dark ? 1.15 : 0.98) : Kavelo.surfaceRaised
            border.width: 1
            border.color: menu.visualFocus ? Kavelo.iris : Kavelo.hairlineSoft
            opacity: menu.enabled ? 1 : 0.6
        }
        delegate: ItemDelegate {
            id: team
            required property int index
            required property var modelData
            width: menu.width // qmllint disable unqualified
            height: 26
            highlighted: menu.highlightedIndex === index // qmllint disable unqualified
            contentItem: KaveloText {
                text: team.modelData
                font: menu.font // qmllint disable unqualified
                color: Kavelo.ink
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            background: Rectangle {
                radius: 5
                color: team.highlighted ? Kavelo.withAlpha(Kavelo.iris, 0.25) : "transparent"
            }
        }
        popup: Popup {
            y: menu.height + 2
            width: menu.width
            implicitHeight: Math.min(list.contentHeight + 8, 200)
            topMargin: 4
            bottomMargin: 4
            padding: 4
            contentItem: ListView {
                id: list
                clip: true
                implicitHeight: contentHeight
                model: menu.popup.visible ? menu.delegateModel : null // qmllint disable
                currentIndex: menu.highlightedIndex
            }
            background: Rectangle {
                radius: 8
                color: Kavelo.surface
                border.width: 1
                border.color: Kavelo.hairline
            }
        }
    }
}
