#pragma once

#include <QKeyCombination>

namespace kavelo {

// Combinations desktops keep for themselves whether or not a grab shows it: window switching,
// closing a window, leaving or killing the session. No hot key mechanism may take them.
bool isCommonlyReservedCombination(QKeyCombination combination);

} // namespace kavelo
