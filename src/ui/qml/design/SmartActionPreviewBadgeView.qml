import QtQuick
import Kavelo.Design

// The completed badge's shape with the text "Preview".
SmartActionCompletedBadgeView {
    text: qsTr("Preview")
    symbol: ""
}
