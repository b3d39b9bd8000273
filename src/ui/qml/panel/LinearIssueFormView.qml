import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design
import Kavelo.Panel
import Kavelo.Processing

// The issue editor: title and description, the team, whether to attach the capture, the create
// button, and the link to the issue once it exists.
Column {
    id: view

    required property LinearIssueResultViewModel viewModel

    spacing: 10

    Flickable {
        id: scroller
        width: parent.width
        height: Math.min(fields.implicitHeight, 300)
        contentHeight: fields.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: fields.implicitHeight > 300 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
        Column {
            id: fields
            x: 4
            width: scroller.width - 8
            spacing: 8
            TitledTextField {
                objectName: "linearIssueTitleField"
                width: parent.width
                title: qsTr("Title")
                text: view.viewModel.issueTitle
                onEdited: (typed) => view.viewModel.issueTitle = typed
                Accessible.name: qsTr("Title")
            }
            TitledMultilineTextField {
                objectName: "linearIssueDescriptionField"
                width: parent.width
                title: qsTr("Description")
                text: view.viewModel.issueDescription
                onEdited: (typed) => view.viewModel.issueDescription = typed
                Accessible.name: qsTr("Description")
            }
        }
    }
    LinearTeamPicker {
        x: 4
        width: parent.width - 8
        labels: view.viewModel.teamLabels
        selectedIndex: view.viewModel.selectedTeamIndex
        enabled: view.viewModel.areOptionsEnabled
        onChosen: (index) => view.viewModel.selectedTeamIndex = index
    }
    CheckBox {
        id: attach
        objectName: "linearAttachScreenshotToggle"
        x: 0
        text: qsTr("Attach screenshot")
        checked: view.viewModel.shouldAttachScreenshot
        enabled: view.viewModel.areOptionsEnabled
        onToggled: view.viewModel.shouldAttachScreenshot = checked
        Accessible.name: text
        FocusRing { shown: attach.visualFocus; cornerRadius: 4 }
        padding: 4
        spacing: 6
        indicator: Rectangle {
            x: attach.leftPadding
            y: (attach.height - height) / 2
            width: 14
            height: 14
            radius: 4
            color: attach.checked ? Kavelo.iris : Kavelo.surfaceRaised
            border.width: attach.checked ? 0 : 1
            border.color: Kavelo.hairline
            opacity: attach.enabled ? 1 : 0.5
            Icon {
                anchors.centerIn: parent
                visible: attach.checked
                name: "checkmark"
                size: 9
                color: "white"
                font.weight: Font.Bold
            }
        }
        contentItem: KaveloText {
            leftPadding: attach.indicator.width + attach.spacing
            text: attach.text
            color: Kavelo.inkSecondary
            font.pixelSize: 11
            font.weight: Font.Medium
            verticalAlignment: Text.AlignVCenter
            opacity: attach.enabled ? 1 : 0.6
        }
    }
    AbstractButton {
        id: issueLink
        objectName: "linearCreatedIssueLink"
        x: 4
        visible: view.viewModel.hasCreatedIssue
        text: view.viewModel.createdIssueLinkText
        implicitWidth: linkRow.implicitWidth
        implicitHeight: linkRow.implicitHeight
        hoverEnabled: true
        focusPolicy: Qt.NoFocus // qmllint disable
        onClicked: Qt.openUrlExternally(view.viewModel.createdIssueUrl)
        Accessible.name: text
        background: Item {}
        contentItem: Item {
            implicitWidth: linkRow.implicitWidth
            implicitHeight: linkRow.implicitHeight
            Row {
                id: linkRow
                spacing: 4
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "arrow.up.right.square"
                    size: 11
                    color: Kavelo.amber
                }
                KaveloText {
                    text: issueLink.text
                    color: Kavelo.amber
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    font.underline: issueLink.hovered
                }
            }
        }
    }
    SaveButton {
        objectName: "linearCreateButton"
        width: parent.width
        target: "linear"
        isSaved: view.viewModel.hasCreatedIssue
        enabled: !isSaved && view.viewModel.canCreateIssue
        Accessible.name: text
        onClicked: view.viewModel.createIssue()
    }
    Row {
        x: 4
        visible: view.viewModel.isCreating
        spacing: 6
        KaveloGradientSpinner { anchors.verticalCenter: parent.verticalCenter; size: 12 }
        KaveloText {
            text: qsTr("Creating the issue in Linear…")
            color: Kavelo.inkSecondary
            font.pixelSize: 11
        }
    }
    KaveloText {
        objectName: "linearCreationErrorText"
        x: 4
        width: parent.width - 8
        visible: view.viewModel.creationError.length > 0 && !view.viewModel.isCreating
        text: view.viewModel.creationError
        color: Kavelo.red
        font.pixelSize: 11
        wrapMode: Text.Wrap
    }
}
