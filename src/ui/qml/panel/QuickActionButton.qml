import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design

// One quick action: its symbol above its title; a spinner in place of the symbol while loading.
AbstractButton {
    id: button

    // The quick action's catalog identifier and what the button shows of it.
    property string actionId
    property string title
    property string iconName
    property string helpText
    property bool isEnabled: true
    property bool isLoading: false
    // A toggle that is on (Ask AI while its question field shows).
    property bool isActive: false

    enabled: isEnabled
    hoverEnabled: true
    focusPolicy: Qt.TabFocus // qmllint disable
    // Named by the visible title (its label sits in an inner text); the help text adds the shortcut.
    Accessible.name: button.title
    Accessible.description: button.helpText
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.onPressAction: clicked()
    implicitWidth: Math.max(56, label.implicitWidth + 20)
    implicitHeight: label.implicitHeight + 12

    background: Rectangle {
        radius: 8
        color: button.isActive ? Kavelo.withAlpha(Kavelo.iris, Kavelo.dark ? 0.22 : 0.14)
                               : Kavelo.wash(button.hovered && button.enabled ? 0.08 : 0.03)
        Behavior on color { ColorAnimation { duration: Kavelo.hoverDuration; easing.type: Easing.OutQuad } } // qmllint disable
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: Kavelo.wash(0.06)
            visible: button.pressed
        }
    }
    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        Column {
            id: label
            anchors.centerIn: parent
            spacing: 7
            opacity: button.enabled ? 1 : 0.4
            Item {
                width: 18
                height: 18
                anchors.horizontalCenter: parent.horizontalCenter
                Icon {
                    anchors.centerIn: parent
                    visible: !button.isLoading
                    name: button.iconName
                    size: 14
                    color: button.isActive ? Kavelo.iris : Kavelo.ink
                }
                KaveloGradientSpinner {
                    anchors.centerIn: parent
                    visible: button.isLoading
                    size: 14
                }
            }
            KaveloText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: button.title
                color: Kavelo.inkSecondary
                font.pixelSize: 11
                font.weight: Font.Medium
            }
        }
    }
    FocusRing { shown: button.visualFocus; cornerRadius: 8 }
    KaveloToolTip {
        visible: (button.hovered || button.visualFocus) && text.length > 0
        text: button.helpText
    }
}
