import QtQuick
import Kavelo.Design
import Kavelo.OnboardingModels

// Welcome: what Kavelo does, as three rows of two badges, and the way in.
Item {
    id: view

    required property OnboardingViewModel viewModel

    Grid {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        columns: 2
        rowSpacing: 8
        columnSpacing: 8
        horizontalItemAlignment: Grid.AlignHCenter
        Repeater {
            model: view.viewModel.welcomeFeatures
            IconBadgeView {
                required property var modelData
                iconName: modelData.symbolName
                title: modelData.text
            }
        }
    }
    GradientButton {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        text: qsTr("Get started")
        systemImage: "arrow.right"
        onClicked: view.viewModel.advance()
    }
}
