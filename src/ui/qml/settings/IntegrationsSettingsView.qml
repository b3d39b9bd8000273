pragma ComponentBehavior: Bound
import QtQuick
import Kavelo.Design
import Kavelo.Panel
import Kavelo.SettingsModels
import Kavelo.Processing

// The Integrations section: the system permissions and the Linear connection. The statuses are
// read again each time the section comes on screen.
Column {
    id: view

    required property IntegrationsSettingsViewModel viewModel

    spacing: 20

    Component.onCompleted: viewModel.refreshPermissionStatuses()

    SettingsGroupView {
        title: qsTr("System permissions")
        Repeater {
            model: view.viewModel.permissions
            PermissionRowView {
                required property var modelData
                symbolName: modelData.symbolName
                title: modelData.title
                description: modelData.description
                status: view.viewModel.permissionStatuses[modelData.permission] || "notDetermined"
                onAllowRequested: view.viewModel.requestAccess(modelData.permission)
                onOpenSettingsRequested: view.viewModel.openSettings(modelData.permission)
            }
        }
    }
    SettingsGroupView {
        title: qsTr("Services")
        Item {
            visible: view.viewModel.isLinearConnected
            width: parent.width
            height: visible ? Math.max(linearTexts.implicitHeight, 28) : 0
            Icon {
                id: linearSymbol
                width: 24
                height: 24
                anchors.verticalCenter: parent.verticalCenter
                name: "square.and.pencil"
                size: 16
                color: Kavelo.iris
            }
            Column {
                id: linearTexts
                anchors.left: linearSymbol.right
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                KaveloText { text: qsTr("Linear"); font.pixelSize: 12; font.weight: Font.Medium }
                KaveloText {
                    text: qsTr("Creates issues from screenshots in your workspace.")
                    color: Kavelo.inkSecondary
                    font.pixelSize: 11
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                KaveloText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Connected")
                    color: Kavelo.jade
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
                BorderedTextButton {
                    text: qsTr("Disconnect")
                    onClicked: view.viewModel.disconnectLinear()
                }
            }
        }
        LinearConnectView {
            visible: !view.viewModel.isLinearConnected
            width: parent.width
            height: visible ? implicitHeight : 0
            // A fresh one after each Disconnect: the view starts over.
            viewModel: view.viewModel.linearConnectViewModel
            onConnected: view.viewModel.isLinearConnected = true
        }
    }
}
