import QtQuick
import Kavelo.Design
import Kavelo.Panel
import Kavelo.Processing

// The Linear composer: the connect step while Linear is not configured, then the issue form.
Column {
    id: view

    // A LinearIssueResultViewModel; null draws nothing.
    required property LinearIssueResultViewModel viewModel

    spacing: 10
    leftPadding: 8
    rightPadding: 8
    bottomPadding: 4

    Loader {
        width: view.width - view.leftPadding - view.rightPadding
        active: view.viewModel !== null
        sourceComponent: view.viewModel && view.viewModel.isLinearConfigured ? form : connect
    }
    Component {
        id: form
        LinearIssueFormView { viewModel: view.viewModel } // qmllint disable unqualified
    }
    Component {
        id: connect
        LinearConnectView {
            viewModel: view.viewModel.connectViewModel // qmllint disable unqualified
            onConnected: view.viewModel.completeConnection() // qmllint disable unqualified
        }
    }
}
