import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design

// The capture shortcut as key caps; a click starts recording a new one (or ends the recording).
AbstractButton {
    id: recorder

    property var keys: []
    property bool isRecording
    signal toggleRecording()

    implicitWidth: row.implicitWidth + 16
    implicitHeight: 44
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    onClicked: toggleRecording()

    background: Rectangle {
        radius: 10
        color: recorder.isRecording ? Kavelo.withAlpha(Kavelo.iris, 0.10)
                                    : Kavelo.wash(recorder.hovered ? 0.06 : 0)
        border.width: recorder.isRecording ? 1 : 0
        border.color: Kavelo.iris
        Behavior on color { ColorAnimation { duration: Kavelo.hoverDuration } }
    }
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            Repeater {
                model: recorder.keys
                KeyCapView {
                    required property string modelData
                    key: modelData
                }
            }
            KaveloText {
                visible: recorder.isRecording && recorder.keys.length === 0
                anchors.verticalCenter: parent.verticalCenter
                text: "Recording…"
                color: Kavelo.iris
                font.pixelSize: 13
                font.weight: Font.Medium
            }
        }
    }
}
