import QtQuick
import Kavelo.Design

// A rounded rectangle filled with a two-or-more-stop linear brand gradient, top-leading to
// bottom-trailing. `colorNames` takes the catalog's asset names; `stops` takes colours.
GradientShape {
    property var colorNames: []
    property var stops: Kavelo.namedColors(colorNames)

    colors: stops
    kind: GradientShape.Linear
}
