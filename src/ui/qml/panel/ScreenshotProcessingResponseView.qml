import QtQuick
import Kavelo.Design
import Kavelo.Panel
import Kavelo.Processing

// The answer to the free question: a header with copy and save, then the Markdown answer.
PanelCard {
    id: card

    required property ScreenshotProcessingViewModel viewModel

    implicitHeight: column.implicitHeight + 12 + 2

    Column {
        id: column
        x: 8
        y: 6
        width: parent.width - 16
        spacing: 4

        Item {
            width: parent.width
            implicitHeight: 28
            Row {
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Icon { name: "quote.bubble"; size: 11; color: Kavelo.amber; anchors.verticalCenter: parent.verticalCenter }
                KaveloText {
                    text: qsTr("KAVELO")
                    color: Kavelo.inkSecondary
                    font.pixelSize: 10
                    font.weight: Font.Bold
                    font.letterSpacing: 1.2
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                IconButton {
                    systemImage: "doc.on.doc"
                    helpText: qsTr("Copy answer")
                    // The answer's own text edit owns the clipboard write, as any text view does.
                    onClicked: answer.copyAll()
                }
                IconButton {
                    systemImage: "square.and.arrow.down"
                    helpText: qsTr("Save answer")
                    onClicked: card.viewModel.saveAskAIResponse()
                }
            }
        }
        MarkdownResultView {
            id: answer
            width: parent.width
            accessibleName: qsTr("Answer")
            text: card.viewModel.askAIResponse
        }
    }
}
