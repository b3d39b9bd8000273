import QtQuick
import Kavelo.Design

// A caption above a multi-line value edited in place.
Column {
    id: field

    property string title
    property string text
    signal edited(string text)

    spacing: 3
    KaveloText {
        text: field.title
        color: Kavelo.inkSecondary
        font.pixelSize: 9
        font.weight: Font.Bold
        font.letterSpacing: 1
        font.capitalization: Font.AllUppercase
    }
    TextEdit {
        id: edit
        width: field.width
        text: field.text
        color: Kavelo.ink
        selectionColor: Kavelo.withAlpha(Kavelo.iris, 0.45)
        selectedTextColor: Kavelo.ink
        font.family: Kavelo.fontFamily
        font.pixelSize: 13
        font.weight: Font.Medium
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        activeFocusOnTab: true
        Accessible.role: Accessible.EditableText
        Accessible.name: field.title
        Accessible.multiLine: true
        onTextChanged: if (activeFocus) field.edited(text)
        KaveloText {
            visible: edit.text.length === 0 && !edit.activeFocus
            text: "—"
            color: Kavelo.tertiary
            font.pixelSize: 13
        }
    }
}
