import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design
import Kavelo.Panel
import Kavelo.Processing

// The free-question field: Return or the Ask button submits; focused as soon as it is shown.
PanelCard {
    id: card

    required property ScreenshotProcessingViewModel viewModel
    readonly property bool canAsk: viewModel.askAIPrompt.length > 0 && !viewModel.isAskAIResponseProcessing

    fillOpacity: 0.97
    implicitHeight: Math.max(field.implicitHeight, ask.implicitHeight) + 24 + 2

    TextField {
        id: field
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: ask.left
        anchors.rightMargin: card.viewModel.isAskAIResponseProcessing ? 34 : 10
        anchors.verticalCenter: parent.verticalCenter
        placeholderText: qsTr("Ask anything about this screenshot...")
        Accessible.name: placeholderText
        placeholderTextColor: Kavelo.tertiary
        text: card.viewModel.askAIPrompt
        onTextEdited: card.viewModel.askAIPrompt = text
        onAccepted: card.viewModel.submitAskAIPrompt()
        color: Kavelo.ink
        selectionColor: Kavelo.withAlpha(Kavelo.iris, 0.45)
        selectedTextColor: Kavelo.ink
        font.family: Kavelo.fontFamily
        font.pixelSize: 14
        font.weight: Font.Medium
        padding: 0
        background: null
        Component.onCompleted: forceActiveFocus()
    }
    KaveloGradientSpinner {
        anchors.right: ask.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        visible: card.viewModel.isAskAIResponseProcessing
        size: 14
    }
    AskButton {
        id: ask
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        enabled: card.canAsk
        onClicked: card.viewModel.submitAskAIPrompt()
    }
}
