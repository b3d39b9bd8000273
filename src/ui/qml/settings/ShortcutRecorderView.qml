import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design

// The capture shortcut as key caps, 32 points high; a click starts recording a new one (or ends
// the recording). While recording it says so; without a shortcut it invites a click.
AbstractButton {
    id: recorder

    property var keys: []
    property bool isRecording
    signal toggleRecording()

    // "Type new shortcut…" while recording, the key caps when there are keys, else the invitation.
    readonly property string labelTitle: isRecording ? qsTr("Type new shortcut…")
                                         : keys.length === 0 ? qsTr("Click to record a shortcut") : ""

    implicitWidth: Math.max(label.visible ? label.implicitWidth : 0, caps.visible ? caps.implicitWidth : 0)
    implicitHeight: 32
    hoverEnabled: true
    focusPolicy: Qt.TabFocus // qmllint disable
    onClicked: toggleRecording()
    // Announces the keys as they are recorded: the name follows them.
    Accessible.name: labelTitle.length > 0 ? labelTitle : qsTr("Capture shortcut: %1").arg(keys.join("+"))
    Accessible.description: qsTr("Press to record a new shortcut")
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.onPressAction: clicked()
    FocusRing { shown: recorder.visualFocus; cornerRadius: 8 }

    background: Item {}
    contentItem: Item {
        implicitWidth: recorder.implicitWidth
        implicitHeight: 32
        Row {
            id: caps
            objectName: "shortcutKeyCaps"
            visible: recorder.labelTitle.length === 0
            anchors.verticalCenter: parent.verticalCenter
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            opacity: recorder.hovered ? 0.85 : 1
            Repeater {
                model: recorder.keys
                KeyCapView {
                    required property string modelData
                    key: modelData
                }
            }
        }
        Rectangle {
            id: label
            objectName: "shortcutRecorderLabel"
            visible: recorder.labelTitle.length > 0
            anchors.verticalCenter: parent.verticalCenter
            anchors.horizontalCenter: parent.horizontalCenter
            implicitWidth: labelText.implicitWidth + 24
            implicitHeight: labelText.implicitHeight + 16
            width: implicitWidth
            height: implicitHeight
            radius: 7
            color: recorder.hovered && !recorder.isRecording ? Kavelo.wash(0.05) : "transparent"
            border.width: 1
            border.color: Kavelo.iris
            KaveloText {
                id: labelText
                anchors.centerIn: parent
                text: recorder.labelTitle
                color: Kavelo.inkSecondary
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }
    }
}
