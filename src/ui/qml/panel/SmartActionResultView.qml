import QtQuick
import Kavelo.Design
import Kavelo.Panel

// The result card: the header, then what the last action produced (or a loading placeholder while
// it is produced again).
PanelCard {
    id: card

    property QtObject viewModel
    // Off while hidden, so that the forms' edited copies start afresh for each shown result.
    property bool active: true
    readonly property var result: viewModel.currentResult
    readonly property string kind: viewModel.isDisplayedActionExecuting ? "loading"
                                   : result.kind !== undefined ? result.kind : "none"

    implicitHeight: column.implicitHeight + 12 + 2

    Column {
        id: column
        x: 0
        y: 6
        width: parent.width
        spacing: 4

        SmartActionResultHeaderView {
            x: 8
            width: parent.width - 16
            viewModel: card.viewModel
        }

        Loader {
            x: 8
            width: parent.width - 16
            active: card.active
            // A new result (or another action's) rebuilds the content and its edited copies.
            sourceComponent: {
                card.viewModel.lastExecutedSmartAction
                switch (card.kind) {
                case "loading": return loadingView
                case "text": return markdownView
                case "image": return imageView
                case "contact": return contactView
                case "calendarEvent": return eventView
                case "linearIssue": return issueView
                }
                return null
            }
        }
    }

    Component {
        id: loadingView
        ResultLoadingView {}
    }
    Component {
        id: markdownView
        MarkdownResultView { text: card.viewModel.currentResultDisplayText }
    }
    Component {
        id: imageView
        ImageResultView { image: card.viewModel.currentResultImage }
    }
    Component {
        id: contactView
        ContactResultView { viewModel: card.viewModel; contact: card.result }
    }
    Component {
        id: eventView
        CalendarEventResultView { viewModel: card.viewModel; event: card.result }
    }
    Component {
        id: issueView
        LinearIssueResultView { viewModel: card.viewModel.currentLinearIssueComposer }
    }
}
