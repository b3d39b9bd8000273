/*
 * Models a shortcut as one non-modifier Qt key plus any of Ctrl, Alt, Meta and Shift. fromString
 * and fromKeyEvent both end in fromKey, which rejects modifier-only and unknown keys and folds
 * lower-case letters to upper case; the constructor drops any other modifier bits. toString and
 * keyCaps write the modifiers in kModifierNames order followed by the key's portable name, the
 * same text fromString reads back.
 */
#include "capture/KeyboardShortcut.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace kavelo {

namespace {

// Keypad, group-switch and any other modifier bits are masked off in the constructor, so only
// these four are ever stored.
constexpr Qt::KeyboardModifiers kAllowedModifiers
    = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier;

struct ModifierName
{
    Qt::KeyboardModifier modifier;
    const char16_t *name;
};

// Display and storage order.
constexpr ModifierName kModifierNames[] = {
    {Qt::ControlModifier, u"Ctrl"},
    {Qt::AltModifier, u"Alt"},
    {Qt::MetaModifier, u"Super"},
    {Qt::ShiftModifier, u"Shift"},
};

// Several spellings are accepted per modifier, ignoring case, so 'Control+Win+S' parses like
// 'Ctrl+Super+S'; an unknown word makes fromString fail.
std::optional<Qt::KeyboardModifier> modifierNamed(const QString &name)
{
    const QString lower = name.toLower();
    if (lower == u"ctrl" || lower == u"control")
        return Qt::ControlModifier;
    if (lower == u"alt" || lower == u"option")
        return Qt::AltModifier;
    if (lower == u"super" || lower == u"meta" || lower == u"win" || lower == u"logo")
        return Qt::MetaModifier;
    if (lower == u"shift")
        return Qt::ShiftModifier;
    return std::nullopt;
}

// These keys only modify or lock, so pressing one of them on its own is not a shortcut.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

QString keyName(Qt::Key key)
{
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

} // namespace

KeyboardShortcut::KeyboardShortcut(Qt::Key key, Qt::KeyboardModifiers modifiers)
    : m_key(key)
    , m_modifiers(modifiers & kAllowedModifiers)
{
}

KeyboardShortcut KeyboardShortcut::defaultCaptureShortcut()
{
    return KeyboardShortcut(Qt::Key_S, Qt::MetaModifier | Qt::ShiftModifier);
}

std::optional<KeyboardShortcut> KeyboardShortcut::fromString(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The key is everything after the last separator; "Ctrl++" names the plus key.
    qsizetype split = trimmed.endsWith(QStringLiteral("++")) ? trimmed.size() - 2
                                                             : trimmed.lastIndexOf(u'+');
    const QString keyText = split < 0 ? trimmed : trimmed.mid(split + 1);
    const QString modifierText = split < 0 ? QString() : trimmed.left(split);

    Qt::KeyboardModifiers modifiers;
    // Each piece between plus signs must name a modifier; an empty piece, as in 'Ctrl++S', makes
    // the parse fail.
    if (!modifierText.isEmpty()) {
        for (const QString &part : modifierText.split(u'+')) {
            const auto modifier = modifierNamed(part.trimmed());
            if (!modifier)
                return std::nullopt;
            modifiers |= *modifier;
        }
    }
    const QKeySequence sequence = QKeySequence::fromString(keyText.trimmed(), QKeySequence::PortableText);
    // The key text must parse to exactly one key with no modifiers of its own, so an unrecognised
    // name (count 0) or a multi-key sequence is rejected.
    if (sequence.count() != 1 || sequence[0].keyboardModifiers() != Qt::NoModifier)
        return std::nullopt;
    return fromKey(sequence[0].key(), modifiers);
}

std::optional<KeyboardShortcut> KeyboardShortcut::fromKeyEvent(const QKeyEvent &event)
{
    return fromKey(event.key(), event.modifiers());
}

std::optional<KeyboardShortcut> KeyboardShortcut::fromKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == 0 || key == Qt::Key_unknown || isModifierKey(key))
        return std::nullopt;
    // Letters arrive upper-case with or without Shift; lower-case Latin-1 codes are not Qt keys.
    if (key >= 'a' && key <= 'z')
        key = key - 'a' + 'A';
    return KeyboardShortcut(static_cast<Qt::Key>(key), modifiers);
}

bool KeyboardShortcut::hasCommandModifier() const
{
    // Shift alone does not count, so Shift+S has no command modifier while Alt+S does.
    return m_modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

QString KeyboardShortcut::toString() const
{
    return isValid() ? keyCaps().join(u'+') : QString();
}

QStringList KeyboardShortcut::keyCaps() const
{
    QStringList caps;
    if (!isValid())
        return caps;
    for (const ModifierName &entry : kModifierNames) {
        if (m_modifiers & entry.modifier)
            caps << QString::fromUtf16(entry.name);
    }
    // The key comes last, after the modifiers in kModifierNames order: the default gives Super,
    // Shift, S.
    caps << keyName(m_key);
    return caps;
}

} // namespace kavelo
