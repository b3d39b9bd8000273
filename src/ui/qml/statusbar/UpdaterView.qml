import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design
import Kavelo.StatusBar

// The updater's window: what the last check found (or that it is running), a newer release with
// its notes and a button to its page, and a button that closes the window.
Rectangle {
    id: view

    // The application updater: statusText, isCheckingForUpdates, isUpdateAvailable,
    // availableVersion, availableReleaseNotes; openAvailableUpdate(), dismiss().
    required property UpdaterViewModel updater

    color: Kavelo.background

    Column {
        id: column
        x: 24
        y: 22
        width: parent.width - 48
        spacing: 12

        Row {
            spacing: 12
            GradientIconView {
                width: 40
                height: 40
                systemImage: view.updater.isUpdateAvailable ? "arrow.down.circle" : "arrow.clockwise"
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                KaveloText {
                    text: view.updater.isUpdateAvailable ? qsTr("A new version of Kavelo is available") : qsTr("Software Update")
                    font.pixelSize: 14
                    font.weight: Font.Bold
                }
                Row {
                    spacing: 6
                    KaveloGradientSpinner {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: view.updater.isCheckingForUpdates
                        size: 12
                    }
                    KaveloText {
                        objectName: "updaterStatusText"
                        width: column.width - 52 - (view.updater.isCheckingForUpdates ? 18 : 0)
                        text: view.updater.statusText
                        color: Kavelo.inkSecondary
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
    BorderedView {
        id: notes
        objectName: "updaterReleaseNotes"
        visible: view.updater.isUpdateAvailable && view.updater.availableReleaseNotes.length > 0
        x: 24
        y: column.y + column.height + 14
        width: parent.width - 48
        height: buttons.y - y - 14
        cornerRadius: 10
        borderColor: Kavelo.hairlineSoft
        fill: Kavelo.surface
        fillOpacity: 1
        Flickable {
            anchors.fill: parent
            anchors.margins: 10
            contentHeight: notesText.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: notesText.implicitHeight > height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
            KaveloText {
                id: notesText
                width: parent.width - 12
                text: view.updater.availableReleaseNotes
                font.pixelSize: 12
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
    }
    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        spacing: 8
        AbstractButton {
            id: close
            objectName: "updaterDismissButton"
            text: view.updater.isUpdateAvailable ? qsTr("Not now") : qsTr("Close")
            implicitWidth: Math.max(84, closeLabel.implicitWidth + 24)
            implicitHeight: 30
            hoverEnabled: true
            focusPolicy: Qt.TabFocus // qmllint disable
            Accessible.name: text
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            Accessible.onPressAction: clicked()
            FocusRing { shown: close.visualFocus; cornerRadius: 8 }
            onClicked: view.updater.dismiss()
            background: Rectangle {
                radius: 8
                color: close.pressed ? Kavelo.wash(0.12) : close.hovered ? Kavelo.wash(0.07) : Kavelo.surfaceRaised
                border.width: 1
                border.color: Kavelo.hairline
            }
            contentItem: KaveloText {
                id: closeLabel
                text: close.text
                font.pixelSize: 12
                font.weight: Font.Medium
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
        GradientButton {
            objectName: "updaterOpenReleaseButton"
            visible: view.updater.isUpdateAvailable
            width: implicitWidth
            height: 30
            text: qsTr("View release page")
            systemImage: "arrow.up.right.square"
            Accessible.name: text
            onClicked: view.updater.openAvailableUpdate()
        }
    }
}
