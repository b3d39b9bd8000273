pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Kavelo.Design

// A row of mutually exclusive segments over `options` ([{rawValue, title}]).
Rectangle {
    id: picker

    property var options: []
    property string currentValue
    signal activated(string rawValue)

    implicitWidth: segments.implicitWidth + 4
    implicitHeight: 28
    radius: 8
    color: Kavelo.surfaceRaised
    border.width: 1
    border.color: Kavelo.hairlineSoft

    Row {
        id: segments
        anchors.centerIn: parent
        spacing: 2
        Repeater {
            model: picker.options
            AbstractButton {
                id: segment
                required property var modelData
                readonly property bool isCurrent: modelData.rawValue === picker.currentValue
                implicitWidth: Math.max(72, label.implicitWidth + 24)
                implicitHeight: 24
                hoverEnabled: true
                focusPolicy: Qt.TabFocus // qmllint disable
                Accessible.name: modelData.title
                // After the control has set its own role and state (a plain button) on completion.
                Component.onCompleted: {
                    Accessible.role = Accessible.RadioButton
                    Accessible.checkable = true
                    Accessible.checked = Qt.binding(() => segment.isCurrent)
                }
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Accessible.onPressAction: clicked()
                onClicked: picker.activated(modelData.rawValue)
                FocusRing { shown: segment.visualFocus; cornerRadius: 6 }
                background: Rectangle {
                    radius: 6
                    color: segment.isCurrent ? Kavelo.surface : Kavelo.wash(segment.hovered ? 0.05 : 0)
                    border.width: segment.isCurrent ? 1 : 0
                    border.color: Kavelo.hairline
                }
                contentItem: KaveloText {
                    id: label
                    text: segment.modelData.title
                    font.pixelSize: 12
                    font.weight: segment.isCurrent ? Font.DemiBold : Font.Medium
                    color: segment.isCurrent ? Kavelo.ink : Kavelo.inkSecondary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
