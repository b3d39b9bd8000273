pragma Singleton
import QtQuick
import Kavelo.Design

// The design system's named colours, brand gradients, shadow styles, fonts and type sizes. Light
// and dark values follow KaveloAppearance; the brand hues stay recognisable in both.
QtObject {
    readonly property bool dark: KaveloAppearance.dark

    // The thirteen named colours.
    readonly property color background: dark ? "#0e1014" : "#f3f4f7"
    readonly property color surface: dark ? "#17191f" : "#ffffff"
    readonly property color surfaceRaised: dark ? "#23262e" : "#eef0f4"
    readonly property color hairline: dark ? "#363a45" : "#d5d9e0"
    readonly property color hairlineSoft: dark ? "#2a2d36" : "#e3e6eb"
    readonly property color ink: dark ? "#eceef3" : "#171a20"
    readonly property color inkSecondary: dark ? "#9aa1ae" : "#5d6472"
    readonly property color inkOnLight: "#121419"
    readonly property color tertiary: dark ? "#6b7280" : "#969ca8"
    readonly property color iris: dark ? "#8b7cff" : "#6b5ce7"
    readonly property color amber: dark ? "#ff9f43" : "#f08a24"
    readonly property color jade: dark ? "#2ec4a0" : "#14a383"
    readonly property color sun: dark ? "#ffd15c" : "#f5b82e"

    // The desktop's red for failure texts (not one of the brand's named colours).
    readonly property color red: dark ? "#ff6b6b" : "#d1242f"

    // A neutral wash over the surface: white on dark, black on light (hover fills, faint badges).
    function wash(opacity) {
        return dark ? Qt.rgba(1, 1, 1, opacity) : Qt.rgba(0, 0, 0, opacity * 0.75)
    }

    function withAlpha(color, opacity) {
        return Qt.rgba(color.r, color.g, color.b, opacity)
    }

    // The asset names the catalog uses for its accent gradients.
    function named(name) {
        switch (name) {
        case "KaveloBackground": return background
        case "KaveloSurface": return surface
        case "KaveloSurfaceRaised": return surfaceRaised
        case "KaveloHairline": return hairline
        case "KaveloHairlineSoft": return hairlineSoft
        case "KaveloInk": return ink
        case "KaveloInkSecondary": return inkSecondary
        case "KaveloInkOnLight": return inkOnLight
        case "KaveloTertiary": return tertiary
        case "KaveloIris": return iris
        case "KaveloAmber": return amber
        case "KaveloJade": return jade
        case "KaveloSun": return sun
        }
        return ink
    }
    function namedColors(names) {
        return names.map(named)
    }

    // Brand gradients (top-leading to bottom-trailing), as colour stops.
    readonly property var irisAmber: [iris, amber]
    readonly property var amberSun: [amber, sun]
    readonly property var jadeIris: [jade, iris]
    readonly property var brandRing: [iris, amber, jade, iris]

    // Shadow styles: layers drawn first to last as {color, radius, x, y}.
    function shadowLayers(style) {
        switch (style) {
        case "processingView":
            return [{ color: Qt.rgba(0, 0, 0, 0.55), radius: 30, x: 0, y: 18 },
                    { color: Qt.rgba(0, 0, 0, 0.30), radius: 7, x: 0, y: 4 }]
        case "preview":
            return [{ color: Qt.rgba(0, 0, 0, 0.40), radius: 3, x: 0, y: 2 }]
        case "expandedPreview":
            return [{ color: withAlpha(iris, 0.30), radius: 40, x: 0, y: 30 },
                    { color: Qt.rgba(0, 0, 0, 0.40), radius: 12, x: 0, y: 8 }]
        case "actionsMenu":
            return [{ color: Qt.rgba(0, 0, 0, 0.50), radius: 20, x: 0, y: 14 }]
        case "actionTile":
            return [{ color: Qt.rgba(0, 0, 0, 0.25), radius: 3, x: 0, y: 2 }]
        case "highlightedActionTile":
            return [{ color: withAlpha(iris, 0.45), radius: 10, x: 0, y: 6 }]
        case "askButton":
            return [{ color: withAlpha(iris, 0.45), radius: 5, x: 0, y: 0 },
                    { color: withAlpha(amber, 0.45), radius: 5, x: 0, y: 0 }]
        case "highlightedAskButton":
            return [{ color: withAlpha(iris, 0.70), radius: 5, x: 0, y: 0 },
                    { color: withAlpha(amber, 0.70), radius: 5, x: 0, y: 0 }]
        }
        return []
    }

    // Type.
    readonly property string fontFamily: "Inter"
    readonly property string monospaceFamily: "DejaVu Sans Mono"
    readonly property string iconFamily: "Material Icons"

    // Motion.
    readonly property int hoverDuration: 120
}
