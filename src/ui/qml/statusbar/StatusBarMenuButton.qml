import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design

// One entry of the tray menu: its title leading, highlighted while hovered, pressed or focused
// from the keyboard (as menus do, the highlight is the focus mark).
AbstractButton {
    id: button

    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 8
    hoverEnabled: true
    focusPolicy: Qt.TabFocus // qmllint disable
    Accessible.role: Accessible.MenuItem
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.onPressAction: clicked()
    readonly property bool highlighted: hovered || visualFocus

    background: Rectangle {
        radius: 8
        color: button.pressed ? Kavelo.withAlpha(Kavelo.hairline, 0.8)
                              : button.highlighted ? Kavelo.iris : "transparent"
    }
    contentItem: KaveloText {
        id: label
        leftPadding: 10
        rightPadding: 10
        topPadding: 4
        bottomPadding: 4
        text: button.text
        color: button.highlighted && !button.pressed ? "white" : Kavelo.ink
        font.pixelSize: 13
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
    }
}
