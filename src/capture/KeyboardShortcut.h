#pragma once

#include <QKeyCombination>
#include <QString>
#include <QStringList>

#include <optional>

class QKeyEvent;

namespace kavelo {

// A key plus a set of the modifiers Ctrl, Alt, Super and Shift — the value the hot key facility
// stores, grabs and shows. Its text form ("Super+Shift+S", modifiers always in the order Ctrl, Alt,
// Super, Shift, the key in Qt's portable key name) is both what users read and what is persisted,
// so it never depends on locale or on enum values. Super is Qt's Meta modifier.
class KeyboardShortcut
{
public:
    KeyboardShortcut() = default;
    KeyboardShortcut(Qt::Key key, Qt::KeyboardModifiers modifiers);

    // Super+Shift+S, the capture shortcut until the user records another.
    static KeyboardShortcut defaultCaptureShortcut();

    // Parses the text form; modifier names are matched case-insensitively in any order, with the
    // aliases Control, Option, Meta, Win and Logo. Nothing when the text names no single known key.
    static std::optional<KeyboardShortcut> fromString(const QString &text);

    // The shortcut a key press makes; nothing for presses of a modifier key alone or unknown keys.
    static std::optional<KeyboardShortcut> fromKeyEvent(const QKeyEvent &event);
    static std::optional<KeyboardShortcut> fromKey(int key, Qt::KeyboardModifiers modifiers);

    bool isValid() const { return m_key != Qt::Key_unknown; }
    Qt::Key key() const { return m_key; }
    Qt::KeyboardModifiers modifiers() const { return m_modifiers; }
    QKeyCombination combination() const { return QKeyCombination(m_modifiers, m_key); }

    // A system-wide shortcut needs Ctrl, Alt or Super: Shift alone, or no modifier, would steal a
    // key that every application types.
    bool hasCommandModifier() const;

    QString toString() const;
    // One key cap per key, in the order of toString(): {"Super", "Shift", "S"}.
    QStringList keyCaps() const;

    friend bool operator==(const KeyboardShortcut &a, const KeyboardShortcut &b)
    {
        return a.m_key == b.m_key && a.m_modifiers == b.m_modifiers;
    }

private:
    Qt::Key m_key = Qt::Key_unknown;
    Qt::KeyboardModifiers m_modifiers;
};

} // namespace kavelo
