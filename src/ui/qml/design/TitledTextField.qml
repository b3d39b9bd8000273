import QtQuick
import Kavelo.Design

// A small caption above a value that is edited in place, without a field frame.
Column {
    id: field

    property string title
    property string text
    property string placeholder
    // Password for secrets: a key is never shown on screen.
    property alias echoMode: input.echoMode
    signal edited(string text)

    spacing: 3
    KaveloText {
        text: field.title
        color: Kavelo.inkSecondary
        font.pixelSize: 9
        font.weight: Font.Bold
        font.letterSpacing: 1
        font.capitalization: Font.AllUppercase
        Accessible.ignored: true // the field below carries it as its name
    }
    TextInput {
        id: input
        width: field.width
        text: field.text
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
        onTextEdited: field.edited(text)
        KaveloText {
            visible: input.text.length === 0 && !input.activeFocus
            text: field.placeholder.length > 0 ? field.placeholder : "—"
            Accessible.ignored: true
            color: Kavelo.tertiary
            font.pixelSize: 13
        }
    }
}
