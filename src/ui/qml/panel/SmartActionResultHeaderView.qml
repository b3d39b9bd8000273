import QtQuick
import Kavelo.Design
import Kavelo.Panel
import Kavelo.Processing

// Back, the action's symbol and title, then expand, redo, copy and save as the result allows.
Item {
    id: header

    required property ScreenshotProcessingViewModel viewModel
    readonly property string actionId: viewModel.lastExecutedSmartAction
    readonly property int storedKind: viewModel.currentResultKind
    readonly property bool hasImage: storedKind === ScreenshotProcessingViewModel.Image
    // The forms bring their own save buttons.
    readonly property bool textOrImage: storedKind === ScreenshotProcessingViewModel.None
                                        || storedKind === ScreenshotProcessingViewModel.Text
                                        || storedKind === ScreenshotProcessingViewModel.Image

    implicitHeight: 28

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        IconButton {
            systemImage: "chevron.left"
            iconSize: 11
            restingOpacity: 0.7
            helpText: qsTr("Back")
            anchors.verticalCenter: parent.verticalCenter
            onClicked: header.viewModel.hideResult()
        }
        Icon {
            name: SmartActionCatalog.iconName(header.actionId)
            size: 11
            color: Kavelo.amber
            anchors.verticalCenter: parent.verticalCenter
        }
        KaveloText {
            leftPadding: 2
            text: SmartActionCatalog.title(header.actionId).toUpperCase()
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
            visible: header.hasImage
            systemImage: "arrow.up.left.and.arrow.down.right"
            helpText: qsTr("Enlarge")
            onClicked: header.viewModel.previewCurrentResultImage()
        }
        IconButton {
            systemImage: "arrow.clockwise"
            helpText: qsTr("Redo")
            enabled: !header.viewModel.isDisplayedActionExecuting
            onClicked: header.viewModel.regenerateResult()
        }
        IconButton {
            visible: header.textOrImage
            systemImage: "doc.on.doc"
            helpText: qsTr("Copy")
            onClicked: header.viewModel.copyCurrentResult()
        }
        IconButton {
            visible: header.textOrImage
            systemImage: "square.and.arrow.down"
            helpText: qsTr("Save")
            onClicked: header.viewModel.saveCurrentResult()
        }
    }
}
