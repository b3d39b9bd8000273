import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design
import Kavelo.Panel

// One suggested action: its gradient badge, title and finding, and one trailing element (spinner,
// copied badge, preview badge or shortcut). `redacted` draws the composing skeleton instead.
AbstractButton {
    id: button

    // The suggested action's catalog identifier and what the button shows of it.
    property string actionId
    property string title
    property string iconName
    property string context
    property int maximumSubtitleLength: 40
    property int shortcutIndex: 1
    property bool isExecuting: false
    property bool isRecentlyCompleted: false
    property bool hasPreview: false
    property bool redacted: false
    signal previewRequested()

    readonly property var accent: Kavelo.namedColors(SmartActionCatalog.accentColorNames(actionId))
    readonly property string trailing: isExecuting ? "spinner" : isRecentlyCompleted ? "completed"
                                       : hasPreview ? "preview" : "shortcut"

    hoverEnabled: !redacted
    focusPolicy: redacted ? Qt.NoFocus : Qt.TabFocus // qmllint disable
    // The title names it; the finding and the state of its result follow as the description.
    Accessible.name: redacted ? qsTr("Finding smart actions…") : title
    Accessible.description: trailing === "completed" ? context + " — " + qsTr("Copied to clipboard")
                          : trailing === "spinner" ? context + " — " + qsTr("Working…") : context
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.onPressAction: clicked()
    implicitHeight: 46
    opacity: enabled || redacted ? 1 : 0.45

    background: Rectangle {
        radius: 10
        color: Kavelo.wash(button.hovered && button.enabled ? 0.06 : 0)
        border.width: 1
        border.color: Kavelo.wash(button.hovered && button.enabled ? 0.06 : 0)
        Behavior on color { ColorAnimation { duration: Kavelo.hoverDuration; easing.type: Easing.OutQuad } } // qmllint disable
    }

    FocusRing { shown: button.visualFocus; cornerRadius: 10 }
    contentItem: Item {
        Item {
            id: badge
            x: 8
            width: 25
            height: 25
            anchors.verticalCenter: parent.verticalCenter
            KaveloShadow {
                anchors.fill: parent
                style: button.redacted ? "" : button.hovered && button.enabled ? "highlightedActionTile" : "actionTile"
                cornerRadius: 8
            }
            GradientFill {
                anchors.fill: parent
                visible: !button.redacted
                radius: 8
                stops: button.accent
            }
            SkeletonBar {
                anchors.fill: parent
                visible: button.redacted
                radius: 8
            }
            Icon {
                anchors.centerIn: parent
                visible: !button.redacted
                name: button.iconName
                size: SmartActionCatalog.iconBoxSize(button.actionId) - 1
                color: "white"
            }
        }

        Column {
            id: texts
            anchors.left: badge.right
            anchors.leftMargin: 10
            anchors.right: trailingArea.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            visible: !button.redacted
            KaveloText {
                width: parent.width
                text: button.title
                font.pixelSize: 12
                font.weight: Font.Bold
                elide: Text.ElideRight
            }
            KaveloText {
                width: parent.width
                text: button.context.length > button.maximumSubtitleLength
                      ? button.context.slice(0, button.maximumSubtitleLength).trim() + "…" : button.context
                color: Kavelo.inkSecondary
                font.pixelSize: 12
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
        }

        // The skeleton: two soft bars with a shimmer sweeping over them.
        Column {
            anchors.left: badge.right
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            visible: button.redacted
            SkeletonBar { width: 120; height: 10 }
            SkeletonBar { width: 190; height: 10 }
        }

        Item {
            id: trailingArea
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: currentWidth
            height: 22
            visible: !button.redacted
            readonly property real currentWidth: button.trailing === "spinner" ? spinner.width
                                                 : button.trailing === "completed" ? completed.implicitWidth
                                                 : button.trailing === "preview" ? preview.implicitWidth
                                                 : shortcut.implicitWidth

            KaveloGradientSpinner {
                id: spinner
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                size: 14
                state: button.trailing === "spinner" ? "in" : "out"
                states: [State { name: "out"; PropertyChanges { spinner.opacity: 0; spinner.scale: 0.6 } }]
                transitions: Transition { NumberAnimation { properties: "opacity,scale"; duration: 160; easing.type: Easing.OutQuad } } // qmllint disable
                visible: opacity > 0
            }
            SmartActionCompletedBadgeView {
                id: completed
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                gradientStops: button.accent
                text: qsTr("Copied to clipboard")
                state: button.trailing === "completed" ? "in" : "out"
                states: [State { name: "out"; PropertyChanges { completed.opacity: 0; completed.scale: 0.6 } }]
                transitions: Transition { NumberAnimation { properties: "opacity,scale"; duration: 160; easing.type: Easing.OutQuad } } // qmllint disable
                visible: opacity > 0
            }
            AbstractButton {
                id: preview
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: previewBadge.implicitWidth
                implicitHeight: previewBadge.implicitHeight
                hoverEnabled: true
                focusPolicy: Qt.TabFocus // qmllint disable
                Accessible.name: qsTr("Preview")
                Accessible.description: button.title
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Accessible.onPressAction: clicked()
                FocusRing { shown: preview.visualFocus; cornerRadius: 6 }
                enabled: button.trailing === "preview"
                onClicked: button.previewRequested()
                contentItem: SmartActionPreviewBadgeView {
                    id: previewBadge
                    gradientStops: button.accent
                    opacity: preview.hovered ? 0.85 : 1
                }
                background: null
                state: button.trailing === "preview" ? "in" : "out"
                states: [State { name: "out"; PropertyChanges { preview.opacity: 0; preview.scale: 0.6 } }]
                transitions: Transition { NumberAnimation { properties: "opacity,scale"; duration: 160; easing.type: Easing.OutQuad } } // qmllint disable
                visible: opacity > 0
            }
            ShortcutBadgeView {
                id: shortcut
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                shortcutText: SmartActionCatalog.suggestionShortcutText(button.shortcutIndex)
                state: button.trailing === "shortcut" ? "in" : "out"
                states: [State { name: "out"; PropertyChanges { shortcut.opacity: 0; shortcut.scale: 0.6 } }]
                transitions: Transition { NumberAnimation { properties: "opacity,scale"; duration: 160; easing.type: Easing.OutQuad } } // qmllint disable
                visible: opacity > 0
            }
        }
    }
}
