/*
 * Checks a key combination against a fixed list of shortcuts, using only its key and its
 * modifiers.
 */
#include "platform/capture/ReservedKeyCombinations.h"

namespace kavelo {

bool isCommonlyReservedCombination(QKeyCombination combination)
{
    const Qt::Key key = combination.key();
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    // Tab matches with any modifier set that includes Alt or Meta (Shift+Alt+Tab too), while the
    // cases below need exact modifiers.
    if (key == Qt::Key_Tab && (mods & (Qt::AltModifier | Qt::MetaModifier)))
        return true;
    if (key == Qt::Key_F4 && mods == Qt::AltModifier)
        return true;
    if (mods == ctrlAlt
        && (key == Qt::Key_Delete || key == Qt::Key_Backspace || (key >= Qt::Key_F1 && key <= Qt::Key_F12)))
        return true;
    return false;
}

} // namespace kavelo
