import QtQuick
import Kavelo.Design
import Kavelo.Panel

// The extracted issue, read-only, with the create button of the Linear composer. The composer's
// own views (connect, team menu, creation) are not part of the panel yet, so the button stays
// disabled rather than pretending to create anything.
Column {
    id: view

    // The result map: title, description.
    property var issue: ({})

    spacing: 10
    bottomPadding: 6

    Column {
        x: 4
        width: parent.width - 8
        spacing: 10
        TitledTextField { width: parent.width; title: "Title"; text: view.issue.title || ""; enabled: false }
        TitledMultilineTextField { width: parent.width; title: "Description"; text: view.issue.description || ""; enabled: false }
    }
    SaveButton {
        width: parent.width
        target: "linear"
        enabled: false
    }
}
