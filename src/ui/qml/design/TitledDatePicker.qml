import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design

// A caption above a date and time; clicking it opens a month calendar with hour and minute.
Column {
    id: field

    property string title
    property date date: new Date()
    signal edited(date date)

    function changed(year, month, day, hours, minutes) {
        field.edited(new Date(year, month, day, hours, minutes, 0))
    }

    spacing: 3
    KaveloText {
        text: field.title
        color: Kavelo.inkSecondary
        font.pixelSize: 9
        font.weight: Font.Bold
        font.letterSpacing: 1
        font.capitalization: Font.AllUppercase
    }
    AbstractButton {
        id: opener
        objectName: "datePickerOpener"
        Accessible.name: field.title
        Accessible.description: valueText.text
        focusPolicy: Qt.TabFocus // qmllint disable
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        Accessible.onPressAction: clicked()
        implicitWidth: valueText.implicitWidth
        implicitHeight: valueText.implicitHeight
        hoverEnabled: true
        onClicked: popup.open()
        contentItem: KaveloText {
            id: valueText
            text: field.date.toLocaleString(Qt.locale(), "ddd d MMM yyyy, HH:mm")
            font.pixelSize: 13
            font.weight: Font.Medium
            color: opener.hovered ? Kavelo.iris : Kavelo.ink
        }
        background: null
        FocusRing { shown: opener.visualFocus; cornerRadius: 4 }
    }
    Popup {
        id: popup
        objectName: "datePickerPopup"
        y: opener.y + opener.height + 4
        // Kept whole inside the window: moved up (over the field if need be) rather than cut off
        // at the panel's lower edge.
        margins: 6
        padding: 12
        modal: false
        focus: true
        // The shadow is the card's own, drawn beneath its fill (as a child it would lie over it).
        background: BorderedView {
            cornerRadius: 10
            borderColor: Kavelo.hairline
            fillOpacity: 1
            shadowStyle: "actionsMenu"
        }
        contentItem: Column {
            spacing: 8
            Row {
                spacing: 6
                IconButton { systemImage: "chevron.left"; helpText: qsTr("Previous month"); onClicked: grid.month === 0 ? (grid.month = 11, grid.year -= 1) : grid.month -= 1 }
                KaveloText {
                    width: 150
                    horizontalAlignment: Text.AlignHCenter
                    anchors.verticalCenter: parent.verticalCenter
                    text: new Date(grid.year, grid.month, 1).toLocaleString(Qt.locale(), "MMMM yyyy")
                    font.weight: Font.DemiBold
                }
                IconButton { systemImage: "chevron.left"; helpText: qsTr("Next month"); rotation: 180; onClicked: grid.month === 11 ? (grid.month = 0, grid.year += 1) : grid.month += 1 }
            }
            DayOfWeekRow {
                width: grid.width
                delegate: KaveloText {
                    required property string shortName
                    text: shortName
                    horizontalAlignment: Text.AlignHCenter
                    color: Kavelo.tertiary
                    font.pixelSize: 10
                }
            }
            MonthGrid {
                id: grid
                width: 210
                month: field.date.getMonth()
                year: field.date.getFullYear()
                delegate: Rectangle {
                    required property var model
                    readonly property bool chosen: model.day === field.date.getDate() && model.month === field.date.getMonth()
                                                   && model.year === field.date.getFullYear()
                    implicitWidth: 28
                    implicitHeight: 24
                    radius: 6
                    color: chosen ? Kavelo.iris : "transparent"
                    KaveloText {
                        anchors.centerIn: parent
                        text: parent.model.day
                        color: parent.chosen ? "white" : Kavelo.ink
                        opacity: parent.model.month === grid.month ? 1 : 0.35
                        font.pixelSize: 11
                    }
                }
                onClicked: (date) => field.changed(date.getFullYear(), date.getMonth(), date.getDate(),
                                                   field.date.getHours(), field.date.getMinutes())
            }
            Row {
                spacing: 6
                SpinBox {
                    Accessible.name: qsTr("Hour")
                    from: 0; to: 23
                    value: field.date.getHours()
                    editable: true
                    onValueModified: field.changed(field.date.getFullYear(), field.date.getMonth(), field.date.getDate(),
                                                   value, field.date.getMinutes())
                }
                SpinBox {
                    Accessible.name: qsTr("Minute")
                    from: 0; to: 59
                    value: field.date.getMinutes()
                    editable: true
                    onValueModified: field.changed(field.date.getFullYear(), field.date.getMonth(), field.date.getDate(),
                                                   field.date.getHours(), value)
                }
            }
        }
    }
}
