import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design
import Kavelo.Panel
import Kavelo.Processing

// The extracted contact as an editable form with its save button. The edits live in a copy that
// lasts as long as this result is shown.
Column {
    id: view

    required property ScreenshotProcessingViewModel viewModel
    // The result map: givenName, familyName, organization, jobTitle, emails, phoneNumbers.
    property var contact: ({})
    property var edited: ({
        givenName: contact.givenName || "", familyName: contact.familyName || "",
        organization: contact.organization || "", jobTitle: contact.jobTitle || "",
        emails: contact.emails ? contact.emails.slice() : [], phoneNumbers: contact.phoneNumbers ? contact.phoneNumbers.slice() : []
    })
    property bool isSaved: false

    spacing: 10
    bottomPadding: 6

    Flickable {
        width: parent.width
        height: Math.min(fields.implicitHeight, 300)
        contentHeight: fields.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: fields.implicitHeight > 300 ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        Grid {
            id: fields
            x: 4
            width: parent.width - 8
            columns: 2
            columnSpacing: 16
            rowSpacing: 10
            readonly property real cellWidth: (width - columnSpacing) / 2
            TitledTextField { width: fields.cellWidth; title: qsTr("First name"); text: view.edited.givenName; onEdited: (t) => view.edited.givenName = t }
            TitledTextField { width: fields.cellWidth; title: qsTr("Last name"); text: view.edited.familyName; onEdited: (t) => view.edited.familyName = t }
            TitledTextField { width: fields.cellWidth; title: qsTr("Company"); text: view.edited.organization; onEdited: (t) => view.edited.organization = t }
            TitledTextField { width: fields.cellWidth; title: qsTr("Job title"); text: view.edited.jobTitle; onEdited: (t) => view.edited.jobTitle = t }
            TitledTextFieldList { width: fields.cellWidth; title: qsTr("Email"); values: view.edited.emails; onEdited: (v) => view.edited.emails = v }
            TitledTextFieldList { width: fields.cellWidth; title: qsTr("Phone"); values: view.edited.phoneNumbers; onEdited: (v) => view.edited.phoneNumbers = v }
        }
    }
    SaveButton {
        width: parent.width
        target: "contacts"
        isSaved: view.isSaved
        onClicked: view.viewModel.saveContactToContacts(view.edited).then((saved) => view.isSaved = saved)
    }
}
