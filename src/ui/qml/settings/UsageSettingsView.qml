import QtQuick
import Kavelo.Design
import Kavelo.SettingsModels

// The Subscription section: this month's usage of the AI actions, fetched again whenever the
// section comes on screen.
Column {
    id: view

    required property UsageSettingsViewModel viewModel

    spacing: 20

    Component.onCompleted: viewModel.refreshUsage()

    SettingsGroupView {
        title: qsTr("Usage")
        Row {
            spacing: 10
            Icon {
                width: 24
                height: 24
                name: "sparkles"
                size: 16
                color: Kavelo.iris
            }
            KaveloText {
                anchors.verticalCenter: parent.verticalCenter
                text: view.viewModel.hasUsage ? view.viewModel.usageText
                                              : view.viewModel.isLoadingUsage ? qsTr("Loading usage…") : qsTr("Usage is not available right now.")
                color: view.viewModel.hasUsage ? Kavelo.ink : Kavelo.inkSecondary
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }
    }
}
