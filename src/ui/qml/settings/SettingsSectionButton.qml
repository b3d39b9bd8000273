import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design

// One section of the settings window's bar: its symbol over its title.
AbstractButton {
    id: button

    property string symbolName
    property string title
    property bool isSelected

    implicitWidth: 84
    implicitHeight: column.implicitHeight + 16
    hoverEnabled: true
    focusPolicy: Qt.TabFocus // qmllint disable
    Accessible.name: title
    Accessible.selectable: true
    Accessible.selected: isSelected
    // After the control has set its own role (a plain button) on completion.
    Component.onCompleted: Accessible.role = Accessible.PageTab
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.onPressAction: clicked()
    FocusRing { shown: button.visualFocus; cornerRadius: 8 }

    background: Rectangle {
        radius: 8
        color: button.isSelected ? Kavelo.surfaceRaised : button.hovered ? Kavelo.surface : "transparent"
        Behavior on color { ColorAnimation { duration: Kavelo.hoverDuration } }
    }
    contentItem: Item {
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight
        Column {
            id: column
            anchors.centerIn: parent
            spacing: 4
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: button.symbolName
                size: 16
                color: button.isSelected ? Kavelo.ink : Kavelo.inkSecondary
            }
            KaveloText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: button.title
                font.pixelSize: 11
                font.weight: Font.Medium
                color: button.isSelected ? Kavelo.ink : Kavelo.inkSecondary
            }
        }
    }
}
