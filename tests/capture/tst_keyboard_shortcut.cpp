// The shortcut value: its persisted text form, parsing what users or older files hold, and which
// key presses make a shortcut at all.
#include "capture/DesktopShortcutGuide.h"
#include "capture/GlobalHotKeyFacility.h"
#include "capture/KeyboardShortcut.h"
#include "platform/capture/PortalHotKeyGrabber.h"

#include <QTest>

using namespace kavelo;

// Each slot is paired with a _data table and fetches its columns by name. QTest runs the slot once
// per row, so any new column must be fetched under the same name and type.
class KeyboardShortcutTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("canonical");
        // The canonical column is the text that toString gives back. This input is already
        // canonical, so parsing it and printing it leaves it unchanged.
        QTest::addRow("default") << QStringLiteral("Super+Shift+S") << int(Qt::Key_S)
                                 << int(Qt::MetaModifier | Qt::ShiftModifier) << QStringLiteral("Super+Shift+S");
        // The tokens are lower case, in reverse order, and use "meta" for Super, yet the result
        // equals the default row. Modifiers print in a fixed order, Super before Shift, and the
        // key prints upper case.
        QTest::addRow("any order, any case, aliases")
            << QStringLiteral("shift+meta+s") << int(Qt::Key_S) << int(Qt::MetaModifier | Qt::ShiftModifier)
            << QStringLiteral("Super+Shift+S");
        // Control and Option are accepted aliases for ControlModifier and AltModifier. They print
        // as Ctrl and Alt, with Ctrl first.
        QTest::addRow("control and option") << QStringLiteral("Control+Option+K") << int(Qt::Key_K)
                                            << int(Qt::ControlModifier | Qt::AltModifier) << QStringLiteral("Ctrl+Alt+K");
        QTest::addRow("function key") << QStringLiteral("Super+F5") << int(Qt::Key_F5)
                                      << int(Qt::MetaModifier) << QStringLiteral("Super+F5");
        // A plus that follows the last separator is the key itself. So "Ctrl++" splits into Ctrl
        // and Plus instead of failing as a missing key.
        QTest::addRow("plus key") << QStringLiteral("Ctrl++") << int(Qt::Key_Plus)
                                  << int(Qt::ControlModifier) << QStringLiteral("Ctrl++");
        // Text with no modifier still parses and gives a modifiers value of 0. Whether such a
        // shortcut is usable is judged separately, by hasCommandModifier.
        QTest::addRow("print") << QStringLiteral("Print") << int(Qt::Key_Print) << 0 << QStringLiteral("Print");
    }

    void textForm()
    {
        QFETCH(QString, text);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, canonical);
        // fromString gives back a value that can be tested as a bool and dereferenced. It is empty
        // when the text cannot be read.
        const auto parsed = KeyboardShortcut::fromString(text);
        QVERIFY(parsed);
        QCOMPARE(int(parsed->key()), key);
        QCOMPARE(int(parsed->modifiers()), modifiers);
        QCOMPARE(parsed->toString(), canonical);
        // Parsing the canonical text again must give a value equal to the first parse, so stored
        // text reads back as the same shortcut.
        QCOMPARE(KeyboardShortcut::fromString(canonical), parsed);
    }

    void unreadableText_data()
    {
        QTest::addColumn<QString>("text");
        // A default QString is empty, so the parser must refuse text with no tokens rather than
        // build a blank shortcut.
        QTest::addRow("empty") << QString();
        QTest::addRow("unknown modifier") << QStringLiteral("Hyper+S");
        QTest::addRow("no key") << QStringLiteral("Ctrl+Alt+");
        // Only one key combination is accepted. A comma-separated pair is refused as a whole, not
        // cut down to its first part.
        QTest::addRow("two keys") << QStringLiteral("Ctrl+S, Ctrl+T");
        // A bare integer is refused rather than read as a key code.
        QTest::addRow("enum integer from elsewhere") << QStringLiteral("301989971");
    }

    void unreadableText()
    {
        QFETCH(QString, text);
        QVERIFY(!KeyboardShortcut::fromString(text));
    }

    void keyPresses_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // makesShortcut says whether fromKey returns a shortcut at all. acceptable says whether
        // that shortcut carries a command modifier.
        QTest::addColumn<bool>("makesShortcut");
        QTest::addColumn<bool>("acceptable");
        QTest::addRow("Ctrl+Alt+K") << int(Qt::Key_K) << int(Qt::ControlModifier | Qt::AltModifier) << true << true;
        QTest::addRow("Super+Shift+S") << int(Qt::Key_S) << int(Qt::MetaModifier | Qt::ShiftModifier) << true << true;
        QTest::addRow("Alt+1") << int(Qt::Key_1) << int(Qt::AltModifier) << true << true;
        // Plain K and Shift+K do make shortcuts, but not acceptable ones. Shift alone is not a
        // command modifier, while Alt, Ctrl and Super each are.
        QTest::addRow("plain K") << int(Qt::Key_K) << 0 << true << false;
        QTest::addRow("Shift+K") << int(Qt::Key_K) << int(Qt::ShiftModifier) << true << false;
        // Pressing a modifier key by itself, as happens while the user is still building the
        // combination, yields no shortcut.
        QTest::addRow("Ctrl alone") << int(Qt::Key_Control) << int(Qt::ControlModifier) << false << false;
        QTest::addRow("Super alone") << int(Qt::Key_Super_L) << int(Qt::MetaModifier) << false << false;
        // KeypadModifier only says where the key sits on the keyboard. fromKey strips it, so
        // keypad 5 with Ctrl gives an acceptable Ctrl shortcut.
        QTest::addRow("keypad modifier is dropped")
            << int(Qt::Key_5) << int(Qt::ControlModifier | Qt::KeypadModifier) << true << true;
    }

    void keyPresses()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, makesShortcut);
        QFETCH(bool, acceptable);
        const auto shortcut = KeyboardShortcut::fromKey(key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(bool(shortcut), makesShortcut);
        if (shortcut) {
            QCOMPARE(shortcut->hasCommandModifier(), acceptable);
            // This check runs for every row that produced a shortcut, so no result ever keeps the
            // keypad flag.
            QVERIFY(!(shortcut->modifiers() & Qt::KeypadModifier));
        }
    }

    void keyCapsAndStorage()
    {
        // keyCaps gives one label per modifier and key, in display order. A default-constructed
        // shortcut has no labels.
        QCOMPARE(KeyboardShortcut::defaultCaptureShortcut().keyCaps(),
                 (QStringList{QStringLiteral("Super"), QStringLiteral("Shift"), QStringLiteral("S")}));
        QCOMPARE(KeyboardShortcut().keyCaps(), QStringList());
        // The settings key is derived from the action name. The literal pins the stored name so
        // that saved shortcuts are still found.
        QCOMPARE(GlobalHotKeyFacility::settingsKey(GlobalHotKeyFacility::captureScreenshotName()),
                 QStringLiteral("shortcut-capture-screenshot"));
    }

    void portalTrigger()
    {
        // The portal trigger puts SHIFT before LOGO and writes a letter key in lower case, even
        // though the default shortcut prints as Super+Shift+S. The F5 row shows that a function
        // key keeps its name.
        QCOMPARE(PortalHotKeyGrabber::preferredTrigger(KeyboardShortcut::defaultCaptureShortcut().combination()),
                 QStringLiteral("SHIFT+LOGO+s"));
        QCOMPARE(PortalHotKeyGrabber::preferredTrigger(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_F5)),
                 QStringLiteral("CTRL+ALT+F5"));
    }

    // Where the desktop binds the shortcut itself, the guide names that desktop's own place and the
    // exact keys; the desktop comes from XDG_CURRENT_DESKTOP, which may be a list.
    void desktopGuide_data()
    {
        QTest::addColumn<QString>("currentDesktop");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("guide");
        // XDG_CURRENT_DESKTOP may hold a colon-separated list, and "ubuntu:GNOME" must still be
        // recognized as GNOME.
        QTest::addRow("GNOME, as Ubuntu names it")
            << QStringLiteral("ubuntu:GNOME") << QStringLiteral("Super+Shift+S")
            << QStringLiteral("GNOME does not let applications set a global shortcut. Add it in GNOME: Settings → "
                              "Keyboard → View and Customize Shortcuts → Custom Shortcuts → Add Shortcut, with the "
                              "command kavelo capture and the shortcut Super+Shift+S.");
        // The sway guide rewrites the shortcut in sway's own terms: Alt becomes Mod1, Super
        // becomes Mod4, and the key is lower case. For example, Ctrl+Alt+K becomes Ctrl+Mod1+k.
        QTest::addRow("sway, a recorded shortcut")
            << QStringLiteral("sway") << QStringLiteral("Ctrl+Alt+K")
            << QStringLiteral("sway does not let applications set a global shortcut. Add this line to your sway "
                              "config (~/.config/sway/config) and reload sway: bindsym Ctrl+Mod1+k exec kavelo capture");
        QTest::addRow("sway, the default") << QStringLiteral("sway") << QStringLiteral("Super+Shift+S")
                                           << QStringLiteral("sway does not let applications set a global shortcut. "
                                                             "Add this line to your sway config (~/.config/sway/config) "
                                                             "and reload sway: bindsym Mod4+Shift+s exec kavelo capture");
        // The value KDE selects the Plasma wording.
        QTest::addRow("Plasma") << QStringLiteral("KDE") << QStringLiteral("Super+Shift+S")
                                << QStringLiteral("This Plasma does not let applications set a global shortcut. Add it "
                                                  "in Plasma: System Settings → Shortcuts → Add Command, with the "
                                                  "command kavelo capture and the shortcut Super+Shift+S.");
        // An unrecognized desktop gets the generic text, which names only the command and the
        // shortcut.
        QTest::addRow("unknown desktop") << QStringLiteral("Hyprland") << QStringLiteral("Super+Print")
                                         << QStringLiteral("This desktop does not let applications set a global "
                                                           "shortcut. Bind the command kavelo capture to Super+Print in "
                                                           "the desktop's keyboard settings.");
    }

    void desktopGuide()
    {
        QFETCH(QString, currentDesktop);
        QFETCH(QString, shortcut);
        QFETCH(QString, guide);
        const auto parsed = KeyboardShortcut::fromString(shortcut);
        QVERIFY(parsed);
        // The desktop string goes straight to kindOf instead of being read from the environment.
        // This lets each row choose a desktop.
        QCOMPARE(DesktopShortcutGuide::text(DesktopEnvironment::kindOf(currentDesktop), *parsed), guide);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(KeyboardShortcutTest)
#include "tst_keyboard_shortcut.moc"
