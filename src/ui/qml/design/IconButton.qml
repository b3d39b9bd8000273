import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design

// A small symbol-only button for card headers, with its help text as a tooltip.
AbstractButton {
    id: button

    property string systemImage
    property real iconSize: 11
    property color tint: Kavelo.ink
    property real restingOpacity: 0.55
    property string helpText

    implicitWidth: 24
    implicitHeight: 22
    hoverEnabled: true
    focusPolicy: Qt.TabFocus // qmllint disable
    Accessible.name: helpText
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.onPressAction: clicked()

    background: Rectangle {
        radius: 6
        color: Kavelo.wash(button.hovered && button.enabled ? 0.08 : 0)
        Behavior on color { ColorAnimation { duration: Kavelo.hoverDuration; easing.type: Easing.OutQuad } } // qmllint disable
    }
    contentItem: Icon {
        name: button.systemImage
        size: button.iconSize
        color: button.tint
        opacity: !button.enabled ? 0.25 : button.hovered ? 0.9 : button.restingOpacity
    }
    FocusRing { shown: button.visualFocus; cornerRadius: 6 }
    KaveloToolTip {
        visible: (button.hovered || button.visualFocus) && button.helpText.length > 0
        text: button.helpText
    }
}
