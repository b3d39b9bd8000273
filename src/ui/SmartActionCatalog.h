#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace kavelo {

// The catalog's presentation values for QML, looked up by action identifier: the panel's views
// name an action by its identifier only (the view model's maps) and read its title, icon and accent
// here, so that no QML file repeats the catalog. Pure functions; stateless; main thread.
class SmartActionCatalog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static SmartActionCatalog *create(QQmlEngine *, QJSEngine *);

    // "" for an identifier that names no action.
    Q_INVOKABLE QString title(const QString &actionId) const;
    Q_INVOKABLE QString iconName(const QString &actionId) const;
    Q_INVOKABLE double iconBoxSize(const QString &actionId) const;
    // The accent gradient's two colour names, e.g. ["KaveloJade", "KaveloIris"].
    Q_INVOKABLE QStringList accentColorNames(const QString &actionId) const;
    // The key text of the n-th suggestion's shortcut as this desktop writes it ("Ctrl+1").
    Q_INVOKABLE QString suggestionShortcutText(int index) const;
    // The portable form of the same shortcut, for QML's Shortcut ("Ctrl+1").
    Q_INVOKABLE QString suggestionShortcut(int index) const;

private:
    SmartActionCatalog() = default;
};

} // namespace kavelo
