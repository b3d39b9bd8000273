import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design
import Kavelo.Panel

// A Markdown text in a scrolling area at most 300 points high; selectable, links open in the
// browser.
Flickable {
    id: view

    property string text
    property real maximumHeight: 300
    // What screen readers call the text ("Result", "Answer").
    property string accessibleName: qsTr("Result")

    // Puts the raw Markdown on the clipboard as plain text (not the rendered rich text).
    function copyAll() {
        plain.selectAll()
        plain.copy()
        plain.deselect()
    }

    implicitHeight: Math.min(edit.implicitHeight + 8, maximumHeight)
    contentWidth: width
    contentHeight: edit.implicitHeight + 8
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
        policy: view.contentHeight > view.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    }

    TextEdit {
        id: edit
        x: 4
        y: 2
        width: view.width - 14
        readOnly: true
        selectByMouse: true
        // Read and selected from the keyboard as well: Tab reaches it, the arrows move through it.
        activeFocusOnTab: true
        Accessible.role: Accessible.EditableText
        Accessible.name: view.accessibleName
        Accessible.readOnly: true
        Accessible.multiLine: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.RichText
        color: Kavelo.ink
        selectionColor: Kavelo.withAlpha(Kavelo.iris, 0.45)
        selectedTextColor: Kavelo.ink
        font.family: Kavelo.fontFamily
        font.pixelSize: 13
        onLinkActivated: (link) => Qt.openUrlExternally(link)
        HoverHandler {
            cursorShape: edit.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor // qmllint disable
        }
    }
    TextEdit {
        id: plain
        visible: false
        Accessible.ignored: true
        textFormat: TextEdit.PlainText
        text: view.text
    }
    MarkdownDocumentStyler {
        textDocument: edit.textDocument
        markdown: view.text
        codeBackground: Kavelo.dark ? Qt.tint(Kavelo.surface, Kavelo.wash(0.07)) : Kavelo.surfaceRaised
        codeForeground: Kavelo.ink
        quoteForeground: Kavelo.inkSecondary
        monospaceFamily: Kavelo.monospaceFamily
        lineColor: Kavelo.hairline
        linkColor: Kavelo.iris
        // Light code backgrounds need the deeper shades to keep the text readable.
        keywordColor: Kavelo.iris
        stringColor: Kavelo.dark ? Kavelo.jade : Qt.darker(Kavelo.jade, 1.3)
        commentColor: Kavelo.inkSecondary
        numberColor: Kavelo.dark ? Kavelo.amber : Qt.darker(Kavelo.amber, 1.35)
    }
}
