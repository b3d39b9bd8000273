#pragma once

#include <QString>

namespace kavelo {

// The two-stop accent of a smart action's badge, from the top-leading to the bottom-trailing
// corner, between two named colours of the design system. Jade→Iris, Amber→Sun and Iris→Amber are
// the three gradients; Iris→Amber exists as two separate values (`group` tells them apart) because
// two groups of actions use it independently, so restyling one group never touches the other.
struct AccentGradient
{
    QString fromColor;
    QString toColor;
    int group = 0;

    bool operator==(const AccentGradient &) const = default;

    static AccentGradient jadeIris();
    static AccentGradient amberSun();
    // Summarize, Create event and the placeholder.
    static AccentGradient irisAmber();
    // Translate, Blur sensitive and Create issue: the same colours as irisAmber(), another value.
    static AccentGradient irisAmberAlternate();
};

} // namespace kavelo
