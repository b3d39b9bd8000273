/*
 * A QML singleton that looks up an action by its identifier and returns its presentation values,
 * with empty or fallback values for unknown identifiers. It also turns suggestion positions 1 to 9
 * into Ctrl+digit shortcut texts.
 */
#include "ui/SmartActionCatalog.h"

#include "ai/catalog/SmartAction.h"

#include <QKeySequence>
#include <QQmlEngine>

namespace kavelo {

SmartActionCatalog *SmartActionCatalog::create(QQmlEngine *, QJSEngine *)
{
    // Owned by the engine, like every singleton it creates.
    return new SmartActionCatalog;
}

QString SmartActionCatalog::title(const QString &actionId) const
{
    // An identifier that names no action yields an empty optional, and so an empty string.
    const std::optional<SmartAction> action = smartActionFromId(actionId);
    return action ? kavelo::title(*action) : QString();
}

QString SmartActionCatalog::iconName(const QString &actionId) const
{
    const std::optional<SmartAction> action = smartActionFromId(actionId);
    return action ? kavelo::iconName(*action) : QString();
}

double SmartActionCatalog::iconBoxSize(const QString &actionId) const
{
    const std::optional<SmartAction> action = smartActionFromId(actionId);
    // An unknown identifier gives a size of 0.
    return action ? kavelo::iconBoxSize(*action) : 0;
}

QStringList SmartActionCatalog::accentColorNames(const QString &actionId) const
{
    const std::optional<SmartAction> action = smartActionFromId(actionId);
    // An unknown identifier still gets two colour names, from the iris-amber gradient, so the list
    // is never empty.
    const AccentGradient gradient = action ? accentGradient(*action) : AccentGradient::irisAmber();
    return {gradient.fromColor, gradient.toColor};
}

QString SmartActionCatalog::suggestionShortcutText(int index) const
{
    // Only positions 1 to 9 have a digit key. Anything else, including 0, gets no shortcut.
    if (index < 1 || index > 9)
        return QString();
    // Qt's digit key codes are consecutive, so index 3 gives Key_3. NativeText writes it the way
    // the current platform shows it.
    return QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_0 + index)))
        .toString(QKeySequence::NativeText);
}

QString SmartActionCatalog::suggestionShortcut(int index) const
{
    if (index < 1 || index > 9)
        return QString();
    return QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_0 + index)))
        .toString(QKeySequence::PortableText);
}

} // namespace kavelo
