import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design

// Connecting a Linear workspace: paste a personal API key, check it, pick the default team, save.
Column {
    id: view

    required property QtObject viewModel
    signal connected()

    width: parent ? parent.width : implicitWidth
    spacing: 10

    Row {
        spacing: 10
        Icon {
            width: 24
            height: 24
            name: "square.and.pencil"
            size: 16
            color: Kavelo.iris
        }
        Column {
            spacing: 2
            KaveloText { text: "Linear"; font.pixelSize: 12; font.weight: Font.Medium }
            KaveloText {
                text: "Creates issues from screenshots in your workspace."
                color: Kavelo.inkSecondary
                font.pixelSize: 11
            }
        }
    }
    Row {
        width: parent.width
        spacing: 8
        Rectangle {
            width: parent.width - connectButton.width - parent.spacing
            height: 26
            radius: 6
            color: Kavelo.surfaceRaised
            border.width: 1
            border.color: keyField.activeFocus ? Kavelo.iris : Kavelo.hairlineSoft
            TextInput {
                id: keyField
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                echoMode: TextInput.Password
                color: Kavelo.ink
                font.family: Kavelo.fontFamily
                font.pixelSize: 12
                text: view.viewModel.apiKey
                onTextEdited: view.viewModel.apiKey = text
                onAccepted: view.viewModel.connect()
            }
            KaveloText {
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                visible: keyField.text.length === 0
                text: "Personal API key"
                color: Kavelo.tertiary
                font.pixelSize: 12
            }
        }
        BorderedTextButton {
            id: connectButton
            anchors.verticalCenter: parent.verticalCenter
            text: view.viewModel.isConnecting ? "Connecting…" : "Connect"
            enabled: view.viewModel.canConnect
            onClicked: view.viewModel.connect()
        }
    }
    KaveloText {
        visible: view.viewModel.connectionFailed
        text: "The key was not accepted. Check it and try again."
        color: Kavelo.amber
        font.pixelSize: 11
    }
    Row {
        visible: view.viewModel.isChoosingTeam
        spacing: 8
        ComboBox {
            id: teamPicker
            implicitWidth: 220
            model: view.viewModel.teamLabels
            currentIndex: view.viewModel.selectedTeamIndex
            onActivated: index => view.viewModel.selectedTeamIndex = index
        }
        BorderedTextButton {
            anchors.verticalCenter: parent.verticalCenter
            text: "Save"
            enabled: view.viewModel.canSave
            onClicked: {
                view.viewModel.save()
                view.connected()
            }
        }
    }
}
