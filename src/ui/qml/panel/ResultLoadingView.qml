pragma ComponentBehavior: Bound
import QtQuick
import Kavelo.Design

// Stands for the result being produced: a few shimmering lines.
Item {
    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("Producing the result…")
    implicitHeight: lines.implicitHeight + 16

    Column {
        id: lines
        x: 4
        y: 6
        width: parent.width - 8
        spacing: 8
        Repeater {
            model: [0.92, 0.78, 0.85, 0.55]
            delegate: SkeletonBar {
                required property real modelData
                width: lines.width * modelData
                height: 10
            }
        }
    }
}
