import QtQuick
import Kavelo.Design
import Kavelo.Panel
import Kavelo.Processing

// The processing panel's root: the error area, the top card, then the suggestions or the result,
// the question field and the answer, stacked 8 points apart. It sizes itself to its content (the
// window follows its implicit size) and leaves room around the cards for their shadows.
Item {
    id: root

    required property ScreenshotProcessingViewModel viewModel
    // The panel's close control (and Esc, handled by the window) close everything.
    signal closeRequested()

    readonly property int sideMargin: 30
    readonly property int bottomMargin: 48
    readonly property int cardWidth: Math.max(topCard.implicitWidth, 460)

    implicitWidth: cardWidth + 2 * sideMargin
    implicitHeight: column.implicitHeight + bottomMargin

    // Pointing at the panel keeps it open: automatic hiding is for panels nobody looked at.
    HoverHandler {
        onHoveredChanged: if (hovered) root.viewModel.cancelAutoHiding()
    }

    Column {
        id: column
        x: root.sideMargin
        width: root.cardWidth
        spacing: 8

        // Room above the top card, so that an error appears without moving the card.
        Item {
            width: parent.width
            height: 100
            ProcessingErrorRowView {
                anchors.bottom: parent.bottom
                width: parent.width
                visible: error.case !== undefined
                error: root.viewModel.processingError
                onRetry: root.viewModel.retry()
            }
        }

        ScreenshotProcessingView {
            id: topCard
            width: parent.width
            viewModel: root.viewModel
        }

        // The cards below the top ones are made when shown and go when hidden: the view stays from
        // one capture to the next, and what they hold of their own (a scroll position, a selection,
        // a form's edits, a pressed or pointed-at button) belongs to the capture that showed them.
        Loader {
            width: parent.width
            active: root.viewModel.shouldDisplaySmartActionResult
            visible: active
            sourceComponent: SmartActionResultView {
                viewModel: root.viewModel // qmllint disable unqualified
            }
        }

        ScreenshotProcessingSmartActionsView {
            width: parent.width
            visible: !root.viewModel.shouldDisplaySmartActionResult
                     && (root.viewModel.isComposingSmartActions || root.viewModel.smartActionSuggestions.count > 0)
            viewModel: root.viewModel
        }

        Loader {
            width: parent.width
            active: root.viewModel.shouldShowPromptInput
            visible: active
            sourceComponent: ScreenshotProcessingPromptInputView {
                viewModel: root.viewModel // qmllint disable unqualified
            }
        }

        Loader {
            width: parent.width
            active: root.viewModel.isAskAIResponseReady
            visible: active
            sourceComponent: ScreenshotProcessingResponseView {
                viewModel: root.viewModel // qmllint disable unqualified
            }
        }
    }

    // In-panel shortcuts: the quick actions on show and the first three suggestions.
    Repeater {
        model: root.viewModel.quickActions
        delegate: Item {
            id: quickActionShortcut
            required property string actionId
            required property string shortcut
            required property bool isEnabled
            Shortcut {
                sequence: quickActionShortcut.shortcut
                enabled: quickActionShortcut.isEnabled
                onActivated: root.viewModel.performQuickAction(quickActionShortcut.actionId) // qmllint disable unqualified
            }
        }
    }
    Repeater {
        model: root.viewModel.shouldDisplaySmartActionResult ? [] : root.viewModel.smartActionSuggestions
        delegate: Item {
            id: suggestionShortcut
            required property string actionId
            required property int index
            Shortcut {
                sequence: SmartActionCatalog.suggestionShortcut(suggestionShortcut.index + 1)
                enabled: suggestionShortcut.index < 3 && !root.viewModel.isSmartActionExecuting // qmllint disable unqualified
                onActivated: root.viewModel.performSmartAction(suggestionShortcut.actionId) // qmllint disable unqualified
            }
        }
    }
}
