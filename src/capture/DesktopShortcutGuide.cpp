/*
 * Builds the text that tells the user how to bind `kavelo capture` in the desktop's own settings.
 * Each known desktop kind gets its own translated message with the shortcut's key caps filled in.
 * For sway, the message carries a ready bindsym line that swayBinding builds.
 */
#include "capture/DesktopShortcutGuide.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QStringList>

namespace kavelo {

QString DesktopShortcutGuide::swayBinding(const KeyboardShortcut &shortcut)
{
    // sway's names: Mod4 is the logo (Super) key, Mod1 Alt; keys are xkb keysym names.
    QStringList parts;
    const Qt::KeyboardModifiers modifiers = shortcut.modifiers();
    // Modifiers go in a fixed Ctrl, Mod1, Mod4, Shift order whatever order they were pressed in,
    // so the default Super+Shift+S gives Mod4+Shift+s.
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("Ctrl");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("Mod1");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("Mod4");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("Shift");
    const Qt::Key key = shortcut.key();
    // Letters become lower-case keysym names by their offset from Key_A: Key_S is 18 past Key_A,
    // giving 'a' + 18 = 's'. Print and Space get their keysym spellings, and any other key falls
    // back to Qt's portable name.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        parts << QString(QChar(u'a' + (key - Qt::Key_A)));
    else if (key == Qt::Key_Print)
        parts << QStringLiteral("Print");
    else if (key == Qt::Key_Space)
        parts << QStringLiteral("space");
    else
        parts << QKeySequence(key).toString(QKeySequence::PortableText);
    return QStringLiteral("bindsym %1 exec kavelo capture").arg(parts.join(u'+'));
}

QString DesktopShortcutGuide::text(DesktopEnvironment::Kind desktop, const KeyboardShortcut &shortcut)
{
    const QString keys = shortcut.toString();
    // Each known kind returns its own message; other leaves the switch and reaches the generic
    // message below.
    switch (desktop) {
    case DesktopEnvironment::Kind::gnome:
        return QCoreApplication::translate("kavelo::DesktopShortcutGuide",
                                           "GNOME does not let applications set a global shortcut. Add it in GNOME: "
                                           "Settings → Keyboard → View and Customize Shortcuts → Custom Shortcuts → "
                                           "Add Shortcut, with the command kavelo capture and the shortcut %1.")
            .arg(keys);
    case DesktopEnvironment::Kind::kde:
        return QCoreApplication::translate("kavelo::DesktopShortcutGuide",
                                           "This Plasma does not let applications set a global shortcut. Add it in "
                                           "Plasma: System Settings → Shortcuts → Add Command, with the command "
                                           "kavelo capture and the shortcut %1.")
            .arg(keys);
    case DesktopEnvironment::Kind::sway:
        // sway is given the literal config line rather than the key caps, because the binding is
        // written into a text file.
        return QCoreApplication::translate("kavelo::DesktopShortcutGuide",
                                           "sway does not let applications set a global shortcut. Add this line to "
                                           "your sway config (~/.config/sway/config) and reload sway: %1")
            .arg(swayBinding(shortcut));
    case DesktopEnvironment::Kind::other:
        break;
    }
    return QCoreApplication::translate("kavelo::DesktopShortcutGuide",
                                       "This desktop does not let applications set a global shortcut. Bind the "
                                       "command kavelo capture to %1 in the desktop's keyboard settings.")
        .arg(keys);
}

} // namespace kavelo
