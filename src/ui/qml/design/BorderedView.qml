import QtQuick
import Kavelo.Design

// Content on a rounded fill inside a thin border: the border colour shows as a ring of
// `borderWidth` around a fill whose corners are one point tighter.
Item {
    id: bordered

    property real borderWidth: 1
    property color borderColor: Kavelo.hairlineSoft
    property real cornerRadius: 14
    property color fill: Kavelo.surface
    property real fillOpacity: 0.95
    // A named shadow style (Kavelo.shadowLayers), none when empty.
    property string shadowStyle
    // A card that stands on its own over the desktop: where windows cannot be translucent, the
    // floating window is cut to the outline of such cards.
    property bool shapesWindow: false
    default property alias content: inner.data
    readonly property Item contentArea: inner

    KaveloShadow {
        anchors.fill: parent
        style: bordered.shadowStyle
        cornerRadius: bordered.cornerRadius
    }
    Rectangle {
        anchors.fill: parent
        radius: bordered.cornerRadius
        color: bordered.borderColor
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: bordered.borderWidth
        radius: Math.max(0, bordered.cornerRadius - 1)
        color: bordered.fill
        opacity: bordered.fillOpacity
    }
    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: bordered.borderWidth
    }
}
