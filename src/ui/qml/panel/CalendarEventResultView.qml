import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design
import Kavelo.Panel
import Kavelo.Processing

// The extracted event as an editable form, saved to the calendar or as a reminder.
Column {
    id: view

    required property ScreenshotProcessingViewModel viewModel
    // The result map: title, startDate, endDate, location, notes.
    property var event: ({})
    property var edited: ({
        title: event.title || "", startDate: event.startDate, endDate: event.endDate,
        location: event.location || "", notes: event.notes || ""
    })
    property bool isSavedToCalendar: false
    property bool isSavedToReminders: false

    spacing: 10
    bottomPadding: 6

    Flickable {
        width: parent.width
        height: Math.min(fields.implicitHeight, 300)
        contentHeight: fields.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: fields.implicitHeight > 300 ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        Column {
            id: fields
            x: 4
            width: parent.width - 8
            spacing: 10
            TitledTextField { width: parent.width; title: qsTr("Title"); text: view.edited.title; onEdited: (t) => view.edited.title = t }
            Row {
                spacing: 16
                TitledDatePicker {
                    width: (fields.width - 16) / 2
                    title: qsTr("Starts")
                    date: view.edited.startDate
                    onEdited: (d) => { view.edited.startDate = d; date = d }
                }
                TitledDatePicker {
                    width: (fields.width - 16) / 2
                    title: qsTr("Ends")
                    date: view.edited.endDate
                    onEdited: (d) => { view.edited.endDate = d; date = d }
                }
            }
            TitledTextField { width: parent.width; title: qsTr("Location"); text: view.edited.location; onEdited: (t) => view.edited.location = t }
            TitledMultilineTextField { width: parent.width; title: qsTr("Notes"); text: view.edited.notes; onEdited: (t) => view.edited.notes = t }
        }
    }
    Row {
        width: parent.width
        spacing: 8
        SaveButton {
            width: (parent.width - 8) / 2
            target: "calendar"
            isSaved: view.isSavedToCalendar
            onClicked: view.viewModel.saveEventToCalendar(view.edited).then((saved) => view.isSavedToCalendar = saved)
        }
        SaveButton {
            width: (parent.width - 8) / 2
            target: "reminders"
            isSaved: view.isSavedToReminders
            onClicked: view.viewModel.saveEventAsReminder(view.edited).then((saved) => view.isSavedToReminders = saved)
        }
    }
}
