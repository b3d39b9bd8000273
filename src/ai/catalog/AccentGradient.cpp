/*
 * Defines the four accent gradients as pairs of colour names plus a group number.
 */
#include "ai/catalog/AccentGradient.h"

namespace kavelo {

AccentGradient AccentGradient::jadeIris()
{
    return {QStringLiteral("KaveloJade"), QStringLiteral("KaveloIris"), 0};
}

AccentGradient AccentGradient::amberSun()
{
    return {QStringLiteral("KaveloAmber"), QStringLiteral("KaveloSun"), 0};
}

AccentGradient AccentGradient::irisAmber()
{
    return {QStringLiteral("KaveloIris"), QStringLiteral("KaveloAmber"), 0};
}

AccentGradient AccentGradient::irisAmberAlternate()
{
    // Group 1 makes this unequal to irisAmber() under operator==, even though both use the same
    // two colours.
    return {QStringLiteral("KaveloIris"), QStringLiteral("KaveloAmber"), 1};
}

} // namespace kavelo
