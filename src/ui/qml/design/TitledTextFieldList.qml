pragma ComponentBehavior: Bound
import QtQuick
import Kavelo.Design

// A caption above a list of values, each edited in place.
Column {
    id: field

    property string title
    property var values: []
    signal edited(var values)

    spacing: 3
    KaveloText {
        text: field.title
        color: Kavelo.inkSecondary
        font.pixelSize: 9
        font.weight: Font.Bold
        font.letterSpacing: 1
        font.capitalization: Font.AllUppercase
    }
    Repeater {
        model: field.values.length
        delegate: TextInput {
            required property int index
            width: field.width
            text: field.values[index]
            color: Kavelo.ink
            selectionColor: Kavelo.withAlpha(Kavelo.iris, 0.45)
            selectedTextColor: Kavelo.ink
            font.family: Kavelo.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
            clip: true
            selectByMouse: true
            activeFocusOnTab: true
            Accessible.role: Accessible.EditableText
            Accessible.name: field.title
            onTextEdited: {
                const copy = field.values.slice()
                copy[index] = text
                field.edited(copy)
            }
        }
    }
    KaveloText {
        visible: field.values.length === 0
        text: "—"
        color: Kavelo.tertiary
        font.pixelSize: 13
    }
}
