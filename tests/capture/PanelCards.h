#pragma once

#include <QImage>
#include <QRect>

#include <functional>

namespace kavelo::test {

// Where the processing panel's cards are on a screen that showed `pattern` before: the rows and
// columns in which many pixels differ plainly from it. A card is opaque and at least a few hundred
// pixels wide and tall; its soft shadow and the pointer change too few pixels, or too little.
QRect cardsOn(const QImage &screen, const QImage &pattern);

// Waits (bounded) until `grab` shows cards that stay where they are for a moment, and returns them;
// empty when none settle within 30 s (the first panel of a process compiles its views, slowly on a
// busy machine).
QRect settledCards(const std::function<QImage()> &grab, const QImage &pattern);

} // namespace kavelo::test
