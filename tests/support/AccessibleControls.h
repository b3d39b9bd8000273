#pragma once

#include <QAccessible>
#include <QStringList>
#include <QWindow>

namespace kavelo::test {

// What a screen reader finds in a window through Qt's accessibility interfaces (the same ones
// the AT-SPI bridge publishes): the showing interactive controls, and among them those without
// a name, each given as the path of roles from the window down. Call `enableAccessibility()`
// before the window's items exist, so that controls register their roles as they are made.
struct AccessibleControls
{
    int count = 0;
    QStringList unnamed;
};

inline void enableAccessibility()
{
    QAccessible::setActive(true);
}

inline bool isInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::ListItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

inline void collectControls(QAccessibleInterface *node, const QString &parentPath, AccessibleControls &found)
{
    if (!node || !node->isValid() || node->state().invisible)
        return;
    const QString path = parentPath.isEmpty()
        ? QString::number(int(node->role()), 16)
        : parentPath + QStringLiteral(" > ") + QString::number(int(node->role()), 16);
    if (isInteractive(node->role())) {
        ++found.count;
        if (node->text(QAccessible::Name).trimmed().isEmpty()) {
            const QObject *object = node->object();
            found.unnamed << path + QStringLiteral(" (") + (object ? QString::fromLatin1(object->metaObject()->className()) : QString())
                    + (object && !object->objectName().isEmpty() ? u' ' + object->objectName() : QString()) + u')';
        }
    }
    for (int i = 0; i < node->childCount(); ++i)
        collectControls(node->child(i), path, found);
}

// The name of the first showing node of `role` in `window`; empty when there is none.
inline QString accessibleNameOf(QAccessibleInterface *node, QAccessible::Role role)
{
    if (!node || !node->isValid() || node->state().invisible)
        return {};
    if (node->role() == role)
        return node->text(QAccessible::Name);
    for (int i = 0; i < node->childCount(); ++i) {
        const QString name = accessibleNameOf(node->child(i), role);
        if (!name.isEmpty())
            return name;
    }
    return {};
}

inline AccessibleControls accessibleControls(QWindow *window)
{
    AccessibleControls found;
    collectControls(QAccessible::queryAccessibleInterface(window), QString(), found);
    return found;
}

} // namespace kavelo::test
