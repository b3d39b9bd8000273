import QtQuick
import Kavelo.Design

// The look every card of the panel shares: a soft-bordered rounded surface with the panel shadow.
BorderedView {
    borderWidth: 1
    borderColor: Kavelo.hairlineSoft
    cornerRadius: 14
    fill: Kavelo.surface
    fillOpacity: 0.95
    shadowStyle: "processingView"
    shapesWindow: true
}
