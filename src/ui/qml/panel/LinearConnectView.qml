import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design
import Kavelo.Panel
import Kavelo.Processing

// Connecting a Linear workspace: paste a personal API key, check it by listing the teams, choose
// the default team, save. Used inside the panel's composer and in the settings' Integrations.
Column {
    id: view

    required property LinearConnectViewModel viewModel
    // Called after the configuration was saved.
    signal connected()

    spacing: 10

    KaveloText {
        width: parent.width
        text: qsTr("Connect your Linear workspace to create issues from screenshots.")
        color: Kavelo.inkSecondary
        font.pixelSize: 12
        font.weight: Font.Medium
        wrapMode: Text.Wrap
    }
    TitledTextField {
        objectName: "linearApiKeyField"
        width: parent.width
        title: qsTr("Personal API key")
        placeholder: "lin_api_…"
        echoMode: TextInput.Password
        text: view.viewModel.apiKey
        enabled: !view.viewModel.isChoosingTeam
        opacity: enabled ? 1 : 0.6
        onEdited: (typed) => view.viewModel.apiKey = typed
        Accessible.name: qsTr("Personal API key")
    }
    AbstractButton {
        id: keyPageLink
        objectName: "linearApiKeyPageLink"
        text: qsTr("Create an API key in Linear settings →")
        implicitWidth: keyPageText.implicitWidth
        implicitHeight: keyPageText.implicitHeight
        hoverEnabled: true
        focusPolicy: Qt.TabFocus // qmllint disable
        Accessible.role: Accessible.Link
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        Accessible.onPressAction: clicked()
        FocusRing { shown: keyPageLink.visualFocus; cornerRadius: 4 }
        visible: String(view.viewModel.apiKeySettingsPageUrl).length > 0
        onClicked: Qt.openUrlExternally(view.viewModel.apiKeySettingsPageUrl)
        Accessible.name: text
        contentItem: KaveloText {
            id: keyPageText
            text: keyPageLink.text
            color: Kavelo.amber
            font.pixelSize: 11
            font.underline: keyPageLink.hovered
        }
        background: Item {}
    }
    KaveloText {
        objectName: "linearConnectionFailedText"
        visible: view.viewModel.connectionFailed
        width: parent.width
        text: qsTr("Could not connect to Linear. Check the API key and try again.")
        color: Kavelo.red
        font.pixelSize: 11
        wrapMode: Text.Wrap
    }
    LinearTeamPicker {
        visible: view.viewModel.isChoosingTeam
        width: parent.width
        labels: view.viewModel.teamLabels
        selectedIndex: view.viewModel.selectedTeamIndex
        onChosen: (index) => view.viewModel.selectedTeamIndex = index
    }
    GradientButton {
        objectName: "linearSaveConfigurationButton"
        visible: view.viewModel.isChoosingTeam
        width: parent.width
        text: qsTr("Save configuration")
        systemImage: "checkmark"
        enabled: view.viewModel.canSave
        Accessible.name: text
        onClicked: {
            view.viewModel.save()
            view.connected()
        }
    }
    GradientButton {
        objectName: "linearConnectButton"
        visible: !view.viewModel.isChoosingTeam
        width: parent.width
        text: qsTr("Connect Linear")
        systemImage: "link"
        enabled: view.viewModel.canConnect
        Accessible.name: text
        onClicked: view.viewModel.connect()
    }
}
