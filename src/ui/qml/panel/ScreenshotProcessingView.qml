pragma ComponentBehavior: Bound
import QtQuick
import Kavelo.Design
import Kavelo.Processing

// The top card: the capture's thumbnail, a divider and the quick-action buttons.
PanelCard {
    id: card

    required property ScreenshotProcessingViewModel viewModel

    implicitWidth: row.implicitWidth + 16 + 2
    implicitHeight: row.implicitHeight + 16 + 2

    Row {
        id: row
        x: 8
        y: 8
        width: card.width - 16 - 2
        spacing: 10
        ScreenshotPreviewView {
            id: preview
            anchors.verticalCenter: parent.verticalCenter
            image: card.viewModel.screenshotImage // qmllint disable
        }
        Rectangle {
            id: divider
            anchors.verticalCenter: parent.verticalCenter
            width: 1
            height: 50
            color: Kavelo.hairline
        }
        Row {
            id: buttons
            spacing: 4
            anchors.verticalCenter: parent.verticalCenter
            // The buttons share what the thumbnail leaves of the card's width.
            readonly property real available: row.width - preview.width - divider.width - 2 * row.spacing
            readonly property int count: Math.max(1, card.viewModel.quickActions.count)
            Repeater {
                model: card.viewModel.quickActions
                // The rows carry their own state (enabled, loading, active).
                delegate: QuickActionButton {
                    id: quickActionButton
                    required actionId
                    required title
                    required iconName
                    required helpText
                    required isEnabled
                    required isLoading
                    required isActive
                    width: Math.max(quickActionButton.implicitWidth, (buttons.available - (buttons.count - 1) * buttons.spacing) / buttons.count)
                    onClicked: card.viewModel.performQuickAction(quickActionButton.actionId)
                }
            }
        }
    }
}
