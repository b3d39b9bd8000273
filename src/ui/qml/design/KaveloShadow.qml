pragma ComponentBehavior: Bound
import QtQuick
import Kavelo.Design

// The named shadow style of the item it fills, drawn behind it (z below the parent). Without a
// style there is no shadow item at all, nor in a window cut to its cards' outline, which has no
// pixel for a soft edge to fade into.
Item {
    id: shadow

    property string style
    property real cornerRadius: 14

    z: -1
    visible: !(Window.window && Window.window.shapedToContent === true) // qmllint disable
    Repeater {
        model: shadow.style.length > 0 ? Kavelo.shadowLayers(shadow.style) : []
        delegate: SoftShadow {
            required property var modelData
            color: modelData.color
            blur: modelData.radius
            cornerRadius: shadow.cornerRadius
            x: -margin + modelData.x
            y: -margin + modelData.y
            width: shadow.width + 2 * margin
            height: shadow.height + 2 * margin
        }
    }
}
