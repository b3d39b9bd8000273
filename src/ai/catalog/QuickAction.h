#pragma once

#include <QChar>
#include <QKeySequence>
#include <QList>
#include <QString>

#include <optional>

namespace kavelo {

// The fixed row of buttons of the capture panel, in display order.
enum class QuickAction {
    copyText,
    copyImage,
    save,
    askAI,
};

// Pure functions of the case, found by argument-dependent lookup like those of SmartAction.
QString id(QuickAction action);
std::optional<QuickAction> quickActionFromId(const QString &identifier);
QString title(QuickAction action);
// Catalog symbol name (SF Symbols names); the UI maps it to its own icon set.
QString iconName(QuickAction action);
// The shortcut's key character, lower case ('c', 'i', 's', 'k'); the modifier is the platform's
// command modifier (Ctrl on Linux).
QChar keyboardShortcutKey(QuickAction action);
// Ctrl plus the key, for registering the in-panel shortcut.
QKeySequence keyboardShortcut(QuickAction action);
// Hover help in the form Linux users read shortcuts: "Copy text (Ctrl+C)".
QString helpText(QuickAction action);
// The same help with an arbitrary modifier text, e.g. "⌘" gives "Copy text (⌘C)".
QString helpText(QuickAction action, const QString &modifierText);

const QList<QuickAction> &allQuickActions();

size_t qHash(QuickAction action, size_t seed = 0) noexcept;

} // namespace kavelo
