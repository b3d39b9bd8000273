import QtQuick
import Kavelo.Design
import Kavelo.SettingsModels

// The About section: version and update check, this device's identifier, and the product's links.
Column {
    id: view

    required property AboutSettingsViewModel viewModel

    spacing: 20

    SettingsGroupView {
        title: qsTr("Application")
        Item {
            width: parent.width
            height: Math.max(appTexts.implicitHeight, updateButton.implicitHeight)
            Column {
                id: appTexts
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                KaveloText { text: qsTr("Kavelo"); font.pixelSize: 13; font.weight: Font.DemiBold }
                KaveloText { text: view.viewModel.versionText; color: Kavelo.inkSecondary; font.pixelSize: 11 }
            }
            BorderedTextButton {
                id: updateButton
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Check for updates")
                onClicked: view.viewModel.checkForUpdates()
            }
        }
    }
    SettingsGroupView {
        title: qsTr("Device info")
        Item {
            width: parent.width
            height: Math.max(deviceTexts.implicitHeight, copyButton.implicitHeight)
            Column {
                id: deviceTexts
                anchors.left: parent.left
                anchors.right: copyButton.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                KaveloText { text: qsTr("Device ID"); font.pixelSize: 12; font.weight: Font.Medium }
                TextEdit {
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    text: view.viewModel.deviceId
                    color: Kavelo.inkSecondary
                    selectionColor: Kavelo.withAlpha(Kavelo.iris, 0.35)
                    font.family: Kavelo.monospaceFamily
                    font.pixelSize: 11
                }
            }
            BorderedTextButton {
                id: copyButton
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Copy")
                onClicked: view.viewModel.copyDeviceId()
            }
        }
    }
    SettingsGroupView {
        title: qsTr("Links")
        Repeater {
            model: view.viewModel.links
            AboutLinkView {
                required property var modelData
                text: modelData.title
                urlPath: modelData.urlPath
            }
        }
    }
}
