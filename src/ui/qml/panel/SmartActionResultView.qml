import QtQuick
import Kavelo.Design
import Kavelo.Panel
import Kavelo.Processing

// The result card: the header, then what the last action produced (or a loading placeholder while
// it is produced again).
PanelCard {
    id: card

    required property ScreenshotProcessingViewModel viewModel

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
            sourceComponent: {
                if (card.viewModel.isDisplayedActionExecuting)
                    return loadingView
                switch (card.viewModel.currentResultKind) {
                case ScreenshotProcessingViewModel.Text: return markdownView
                case ScreenshotProcessingViewModel.Image: return imageView
                case ScreenshotProcessingViewModel.Contact: return contactView
                case ScreenshotProcessingViewModel.CalendarEvent: return eventView
                case ScreenshotProcessingViewModel.LinearIssue: return issueView
                case ScreenshotProcessingViewModel.None: return null
                }
                return null
            }
        }
    }

    // The forms read the result from the view model itself: the kind and the result change together,
    // and a property of this file copying the result could still hold the previous one when the
    // Loader builds the form for the new kind.
    Component {
        id: loadingView
        ResultLoadingView {}
    }
    Component {
        id: markdownView
        MarkdownResultView { text: card.viewModel.currentResultDisplayText } // qmllint disable unqualified
    }
    Component {
        id: imageView
        ImageResultView { image: card.viewModel.currentResultImage } // qmllint disable
    }
    Component {
        id: contactView
        ContactResultView { viewModel: card.viewModel; contact: card.viewModel.currentResult } // qmllint disable unqualified
    }
    Component {
        id: eventView
        CalendarEventResultView { viewModel: card.viewModel; event: card.viewModel.currentResult } // qmllint disable unqualified
    }
    Component {
        id: issueView
        LinearIssueResultView { viewModel: card.viewModel.currentLinearIssueComposer } // qmllint disable unqualified
    }
}
