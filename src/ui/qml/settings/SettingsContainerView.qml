import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design
import Kavelo.SettingsModels
import Kavelo.Processing

// The settings window's content: the section bar, a hairline, and the chosen section in a scroll
// area. Each section's view is made when it is chosen, so coming on screen refreshes it.
Rectangle {
    id: container

    required property var sections
    required property string initialSection
    required property GeneralSettingsViewModel generalViewModel
    required property IntegrationsSettingsViewModel integrationsViewModel
    required property UsageSettingsViewModel usageViewModel
    required property AboutSettingsViewModel aboutViewModel

    // View state: the section the user chose last.
    property string selectedSection: initialSection

    implicitWidth: 560
    implicitHeight: 540
    color: Kavelo.background

    Row {
        id: sectionBar
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 12
        spacing: 8
        Repeater {
            model: container.sections
            SettingsSectionButton {
                required property var modelData
                symbolName: modelData.symbolName
                title: modelData.title
                isSelected: container.selectedSection === modelData.rawValue // qmllint disable unqualified
                onClicked: container.selectedSection = modelData.rawValue // qmllint disable unqualified
            }
        }
    }
    Rectangle {
        id: separator
        anchors.top: sectionBar.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        height: 1
        color: Kavelo.hairlineSoft
    }
    Flickable {
        id: scroller
        anchors.top: separator.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: sectionLoader.height + 40
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Loader {
            id: sectionLoader
            x: 24
            y: 20
            width: scroller.width - 48
            sourceComponent: {
                switch (container.selectedSection) {
                case "integrations": return integrationsSection
                case "subscription": return usageSection
                case "about": return aboutSection
                }
                return generalSection
            }
            onLoaded: scroller.contentY = 0
        }

        // Keyboard focus that moves to a control out of sight (a small window, large text) scrolls
        // the section just far enough to show it, with a little room around it.
        function reveal(item) {
            let inSection = false
            for (let parentItem = item; parentItem; parentItem = parentItem.parent) {
                if (parentItem === sectionLoader) {
                    inSection = true
                    break
                }
            }
            if (!inSection)
                return
            const margin = 12
            const top = item.mapToItem(scroller.contentItem, 0, 0).y - margin
            const bottom = top + item.height + 2 * margin
            const lowest = Math.max(0, scroller.contentHeight - scroller.height)
            if (top < scroller.contentY)
                scroller.contentY = Math.max(0, top)
            else if (bottom > scroller.contentY + scroller.height)
                scroller.contentY = Math.min(lowest, bottom - scroller.height)
        }
        readonly property Item focusedItem: container.Window.activeFocusItem
        onFocusedItemChanged: if (focusedItem) reveal(focusedItem)
    }

    Component {
        id: generalSection
        GeneralSettingsView { viewModel: container.generalViewModel } // qmllint disable unqualified
    }
    Component {
        id: integrationsSection
        IntegrationsSettingsView { viewModel: container.integrationsViewModel } // qmllint disable unqualified
    }
    Component {
        id: usageSection
        UsageSettingsView { viewModel: container.usageViewModel } // qmllint disable unqualified
    }
    Component {
        id: aboutSection
        AboutSettingsView { viewModel: container.aboutViewModel } // qmllint disable unqualified
    }
}
