/*
 * Maps each of the four fixed panel buttons to its stable identifier, translated title, icon
 * symbol and one-letter shortcut, with one switch per property. The shortcut letter is the single
 * source for both the registered key sequence and the help text, so changing a letter updates
 * both. allQuickActions gives the display order and drives the reverse lookup from an identifier.
 */
#include "ai/catalog/QuickAction.h"

#include <QCoreApplication>
#include <QHashFunctions>

namespace kavelo {

QString id(QuickAction action)
{
    switch (action) {
    case QuickAction::copyText:
        return QStringLiteral("copy-text");
    case QuickAction::copyImage:
        return QStringLiteral("copy-image");
    case QuickAction::save:
        return QStringLiteral("save");
    case QuickAction::askAI:
        return QStringLiteral("ask-ai");
    }
    // Reached only for a value outside the enum's cases, in which case the caller gets an empty
    // string.
    return {};
}

std::optional<QuickAction> quickActionFromId(const QString &identifier)
{
    // Searches the four actions in order; an unknown string, or one that differs only in case,
    // gives no action.
    for (QuickAction action : allQuickActions()) {
        if (id(action) == identifier)
            return action;
    }
    return std::nullopt;
}

QString title(QuickAction action)
{
    switch (action) {
    case QuickAction::copyText:
        return QCoreApplication::translate("kavelo::QuickAction", "Copy text");
    case QuickAction::copyImage:
        return QCoreApplication::translate("kavelo::QuickAction", "Copy image");
    case QuickAction::save:
        return QCoreApplication::translate("kavelo::QuickAction", "Save");
    case QuickAction::askAI:
        return QCoreApplication::translate("kavelo::QuickAction", "Ask AI");
    }
    return {};
}

QString iconName(QuickAction action)
{
    switch (action) {
    case QuickAction::copyText:
        return QStringLiteral("text.viewfinder");
    case QuickAction::copyImage:
        return QStringLiteral("photo.on.rectangle");
    case QuickAction::save:
        return QStringLiteral("square.and.arrow.down");
    case QuickAction::askAI:
        return QStringLiteral("sparkles");
    }
    return {};
}

QChar keyboardShortcutKey(QuickAction action)
{
    switch (action) {
    case QuickAction::copyText:
        return QLatin1Char('c');
    case QuickAction::copyImage:
        return QLatin1Char('i');
    case QuickAction::save:
        return QLatin1Char('s');
    case QuickAction::askAI:
        return QLatin1Char('k');
    }
    return {};
}

QKeySequence keyboardShortcut(QuickAction action)
{
    // Qt::Key codes for letters equal the code points of the upper-case Latin letters, so 'c'
    // becomes Qt::Key_C.
    const auto key = static_cast<Qt::Key>(keyboardShortcutKey(action).toUpper().unicode());
    return QKeySequence(QKeyCombination(Qt::ControlModifier, key));
}

QString helpText(QuickAction action)
{
    // With the default modifier text the result reads, for example, "Save (Ctrl+S)".
    return helpText(action, QStringLiteral("Ctrl+"));
}

// The upper-cased key follows the modifier text directly, so the modifier text must carry its own
// separator, as "Ctrl+" does.
QString helpText(QuickAction action, const QString &modifierText)
{
    //: A quick action's help text: its title, then its keyboard shortcut, e.g. "Copy text (Ctrl+C)".
    return QCoreApplication::translate("kavelo::QuickAction", "%1 (%2)")
        .arg(title(action), modifierText + keyboardShortcutKey(action).toUpper());
}

const QList<QuickAction> &allQuickActions()
{
    // A function-local static, built once and shared by reference with every caller.
    static const QList<QuickAction> actions{QuickAction::copyText, QuickAction::copyImage,
                                            QuickAction::save, QuickAction::askAI};
    return actions;
}

size_t qHash(QuickAction action, size_t seed) noexcept
{
    return ::qHash(static_cast<int>(action), seed);
}

} // namespace kavelo
