import QtQuick
import Kavelo.Design

// A step's icon, title and subtitle, centred.
Column {
    id: view

    // {title, subtitle, symbolName, usesAppIcon}
    property var header: ({})

    spacing: 8

    OnboardingStepHeaderIconView {
        anchors.horizontalCenter: parent.horizontalCenter
        symbolName: view.header.symbolName || ""
        usesAppIcon: !!view.header.usesAppIcon
    }
    KaveloText {
        width: parent.width
        topPadding: 4
        text: view.header.title || ""
        font.pixelSize: 20
        font.weight: Font.Bold
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    KaveloText {
        width: parent.width
        text: view.header.subtitle || ""
        color: Kavelo.inkSecondary
        font.pixelSize: 15
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        lineHeight: 1.1
    }
}
