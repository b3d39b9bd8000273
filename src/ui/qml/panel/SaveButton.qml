import QtQuick
import Kavelo.Design

// The forms' gradient save button: its symbol, title and gradient by target, and its saved form.
GradientButton {
    id: button

    // "contacts", "calendar", "reminders" or "linear"
    property string target: "contacts"
    property bool isSaved: false

    readonly property var looks: ({
        contacts: { icon: "person.crop.circle.badge.plus", title: qsTr("Save to Contacts"), saved: qsTr("Saved to Contacts"), stops: Kavelo.jadeIris },
        calendar: { icon: "calendar.badge.plus", title: qsTr("Save to Calendar"), saved: qsTr("Saved to Calendar"), stops: Kavelo.irisAmber },
        reminders: { icon: "checklist", title: qsTr("Save to Reminders"), saved: qsTr("Saved to Reminders"), stops: Kavelo.amberSun },
        linear: { icon: "square.and.pencil", title: qsTr("Create in Linear"), saved: qsTr("Created in Linear"), stops: Kavelo.irisAmber }
    })
    readonly property var look: looks[target]

    systemImage: isSaved ? "checkmark" : look.icon
    text: isSaved ? look.saved : look.title
    gradientStops: look.stops
    // A saved record is not saved twice from the same form; its saved form stays at full contrast.
    enabled: !isSaved
    opacity: enabled || isSaved ? 1 : 0.45
}
