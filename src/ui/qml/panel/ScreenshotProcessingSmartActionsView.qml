pragma ComponentBehavior: Bound
import QtQuick
import Kavelo.Design
import Kavelo.Panel
import Kavelo.Processing

// The suggestions card: a header, then a skeleton button while composing, else one button per
// suggested action.
PanelCard {
    id: card

    required property ScreenshotProcessingViewModel viewModel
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
                    NumberAnimation { from: 1; to: 0.35; duration: 700; easing.type: Easing.InOutSine } // qmllint disable
                    NumberAnimation { from: 0.35; to: 1; duration: 700; easing.type: Easing.InOutSine } // qmllint disable
                }
            }
            KaveloText {
                anchors.verticalCenter: parent.verticalCenter
                text: card.composing ? qsTr("SMART ACTIONS") : qsTr("%1 SMART ACTIONS").arg(card.viewModel.smartActionSuggestions.count)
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
            actionId: "placeholder"
            title: "Placeholder title for empty smart action"
            iconName: "placeholdertext.fill"
            context: "Placeholder context for action"
            maximumSubtitleLength: 40
            shortcutIndex: 1
        }

        Repeater {
            model: card.composing ? [] : card.viewModel.smartActionSuggestions
            // The rows carry their own state (running, just completed, has a preview).
            delegate: SmartActionButton {
                id: suggestionButton
                required property int index
                required actionId
                required title
                required iconName
                required context
                required maximumSubtitleLength
                required isExecuting
                required isRecentlyCompleted
                required hasPreview
                width: column.width
                enabled: !card.viewModel.isSmartActionExecuting || suggestionButton.isExecuting
                shortcutIndex: index + 1
                onClicked: card.viewModel.performSmartAction(suggestionButton.actionId)
                onPreviewRequested: card.viewModel.showResult(suggestionButton.actionId)
            }
        }
    }
}
