import QtQuick
import Kavelo.Design
import Kavelo.StatusBar

// The tray item's menu: the product and its version, Settings, Check for Updates, About, Quit.
// Every entry closes the menu after it ran.
Rectangle {
    id: menu

    required property StatusBarMenuViewModel viewModel
    signal closeRequested()

    implicitWidth: 220
    implicitHeight: column.implicitHeight + 12
    Accessible.role: Accessible.PopupMenu
    Accessible.name: qsTr("Kavelo menu")
    // By keys: the arrows move between the entries (Tab too), Return runs one, Esc closes. The
    // first arrow press lands on the first or last entry; nothing is highlighted before it.
    focus: true
    Keys.onEscapePressed: menu.closeRequested()
    Keys.onDownPressed: settingsEntry.forceActiveFocus(Qt.TabFocusReason) // qmllint disable
    Keys.onTabPressed: settingsEntry.forceActiveFocus(Qt.TabFocusReason) // qmllint disable
    Keys.onUpPressed: quitEntry.forceActiveFocus(Qt.BacktabFocusReason) // qmllint disable
    color: Kavelo.background
    border.width: 1
    border.color: Kavelo.hairline

    function run(action) {
        menu.closeRequested()
        action()
    }

    Column {
        id: column
        x: 6
        y: 6
        width: parent.width - 12
        spacing: 2

        Column {
            leftPadding: 10
            topPadding: 4
            bottomPadding: 4
            spacing: 1
            KaveloText {
                text: menu.viewModel.productName
                color: Kavelo.tertiary
                font.pixelSize: 12
                font.weight: Font.Bold
            }
            KaveloText {
                text: menu.viewModel.versionText
                color: Kavelo.tertiary
                font.pixelSize: 12
                font.weight: Font.Bold
            }
        }
        SeparatorView {
            x: 10
            width: parent.width - 20
            height: 9
            lineWidth: 1
            lineColor: Kavelo.hairline
            fontSize: 14
        }
        StatusBarMenuButton {
            id: settingsEntry
            width: parent.width
            KeyNavigation.down: updatesEntry
            KeyNavigation.up: quitEntry
            text: qsTr("Settings")
            onClicked: menu.run(() => menu.viewModel.openSettings())
        }
        StatusBarMenuButton {
            id: updatesEntry
            width: parent.width
            KeyNavigation.down: aboutEntry
            KeyNavigation.up: settingsEntry
            text: qsTr("Check for Updates")
            onClicked: menu.run(() => menu.viewModel.checkForUpdates())
        }
        StatusBarMenuButton {
            id: aboutEntry
            width: parent.width
            KeyNavigation.down: quitEntry
            KeyNavigation.up: updatesEntry
            text: qsTr("About")
            onClicked: menu.run(() => menu.viewModel.openAbout())
        }
        SeparatorView {
            x: 10
            width: parent.width - 20
            height: 9
            lineWidth: 1
            lineColor: Kavelo.hairline
            fontSize: 14
        }
        StatusBarMenuButton {
            id: quitEntry
            width: parent.width
            KeyNavigation.down: settingsEntry
            KeyNavigation.up: aboutEntry
            text: qsTr("Quit Kavelo")
            onClicked: menu.run(() => menu.viewModel.quit())
        }
    }
}
