import QtQuick
import Kavelo.Design
import Kavelo.Panel

// The suggestions card: a header, then a skeleton button while composing, else one button per
// suggested action.
PanelCard {
    id: card

    property QtObject viewModel
    readonly property bool composing: viewModel.isComposingSmartActions

    implicitHeight: column.implicitHeight + 16 + 2

    Column {
        id: column
        x: 8
        y: 8
        width: parent.width - 16
        spacing: 4

        Row {
            x: 8
            topPadding: 4
            bottomPadding: 2
            spacing: 6
            Icon {
                id: sparkles
                name: "sparkles.2"
                size: 12
                color: Kavelo.amber
                anchors.verticalCenter: parent.verticalCenter
                SequentialAnimation on opacity {
                    running: card.composing
                    loops: Animation.Infinite
                    onRunningChanged: if (!running) sparkles.opacity = 1
                    NumberAnimation { from: 1; to: 0.35; duration: 700; easing.type: Easing.InOutSine }
                    NumberAnimation { from: 0.35; to: 1; duration: 700; easing.type: Easing.InOutSine }
                }
            }
            KaveloText {
                anchors.verticalCenter: parent.verticalCenter
                text: card.composing ? qsTr("SMART ACTIONS") : qsTr("%1 SMART ACTIONS").arg(card.viewModel.smartActionSuggestions.length)
                color: Kavelo.inkSecondary
                font.pixelSize: 10
                font.weight: Font.Bold
                font.letterSpacing: 1.2
            }
        }

        SmartActionButton {
            width: parent.width
            visible: card.composing
            redacted: true
            enabled: false
            suggestion: ({ action: "placeholder", title: "Placeholder title for empty smart action",
                           iconName: "placeholdertext.fill", context: "Placeholder context for action",
                           maximumSubtitleLength: 40 })
            shortcutIndex: 1
        }

        Repeater {
            model: card.composing ? [] : card.viewModel.smartActionSuggestions
            delegate: SmartActionButton {
                required property var modelData
                required property int index
                width: column.width
                suggestion: modelData
                // Each query re-evaluates when one of the properties it depends on changes.
                isExecuting: {
                    card.viewModel.executingSmartAction
                    return card.viewModel.isExecuting(modelData.action)
                }
                isRecentlyCompleted: {
                    card.viewModel.isSmartActionBadgeVisible
                    card.viewModel.lastExecutedSmartAction
                    return card.viewModel.isRecentlyCompleted(modelData.action)
                }
                hasPreview: {
                    card.viewModel.smartActionResults
                    card.viewModel.isSmartActionBadgeVisible
                    card.viewModel.lastExecutedSmartAction
                    return card.viewModel.hasResult(modelData.action) && !card.viewModel.isRecentlyCompleted(modelData.action)
                }
                enabled: !card.viewModel.isSmartActionExecuting || isExecuting
                shortcutIndex: index + 1
                onClicked: card.viewModel.performSmartAction(modelData.action)
                onPreviewRequested: card.viewModel.showResult(modelData.action)
            }
        }
    }
}
