// The kavelo executable as screen readers and keyboard users meet it: started with Qt's
// accessibility bridge on, its windows are read over the session's AT-SPI bus the way Orca reads
// them, and driven with the keys the test X server delivers. Also the start-up when the pieces
// around it are missing: no translation for the language, a broken translation file, no
// accessibility bus.
//
// A pseudo-locale run (LANGUAGE=en_XA, whose translation the build writes by transforming every
// source text into "⟦…⟧" with accented letters) shows every text that escapes translation: any
// plain letter outside those brackets in a window is one.
#include <atspi/atspi.h> // GLib first: Qt's keywords would clash with its headers

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// The built application binary, located through the build directory macro; startApp and runOnce
// both launch it.
const QString kavelo = QStringLiteral(KAVELO_BINARY_DIR "/src/app/kavelo");

// The pseudo-translation's transform (translations/pseudo-translate.py), so that the test can name
// what it looks for in either language.
QString pseudo(const QString &text)
{
    // Letters map by position: a letter found at index i of `from` becomes the character at index
    // i of `to`, so both strings must keep the same length and order.
    static const QString from = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    static const QString to = QStringLiteral("ȧƀƈḓḗƒɠħīĵķŀḿƞǿƥɋřşŧŭṽẇẋẏẑȦƁƇḒḖƑƓĦĪĴĶĿḾȠǾƤɊŘŞŦŬṼẆẊẎẐ");
    // Parts copied unchanged so the result still works as a source text: numbered and %L
    // placeholders, %n and %Ln, a literal %%, markup tags and HTML entities. In "Save %1
    // <b>now</b>" only the letters of "Save" and "now" change.
    static const QRegularExpression keep(QStringLiteral("%L?\\d+|%L?n|%%|<[^>]*>|&[#\\w]+;"));
    QString out;
    qsizetype last = 0;
    // Characters absent from `from`, such as digits, spaces, punctuation and accented letters,
    // pass through because indexOf returns -1.
    const auto transform = [&](QStringView part) {
        for (QChar c : part) {
            const qsizetype at = from.indexOf(c);
            out += at < 0 ? c : to.at(at);
        }
    };
    // Matches come in text order; the stretch between the previous match's end and this match's
    // start is transformed, then the match itself is appended as it is.
    for (auto it = keep.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        transform(QStringView(text).mid(last, match.capturedStart() - last));
        out += match.captured();
        last = match.capturedEnd();
    }
    // The tail after the last match, or the whole text when nothing matched.
    transform(QStringView(text).mid(last));
    return QStringLiteral("⟦") + out + QStringLiteral("⟧");
}

// What escaped translation in a pseudo-locale text: the plain letters left once every bracketed
// part is taken out, innermost first (a translated text may hold another, "⟦⟦Ƈǿƥẏ⟧ (Ctrl+C)⟧").
bool escapesTranslation(const QString &text)
{
    // Matches a bracketed part with no bracket inside it, so each pass removes only the innermost
    // pairs.
    static const QRegularExpression innermost(QStringLiteral("⟦[^⟦⟧]*⟧"));
    static const QRegularExpression letters(QStringLiteral("[A-Za-z]"));
    QString rest = text;
    // Repeats until a pass removes nothing. "⟦⟦Ƈǿƥẏ⟧ (Ctrl+C)⟧" loses "⟦Ƈǿƥẏ⟧" in the first pass
    // and the remaining pair in the second. The third pass changes nothing and leaves an empty
    // string.
    for (qsizetype before = -1; before != rest.size();) {
        before = rest.size();
        rest.remove(innermost);
    }
    // Only unaccented ASCII letters count: the pseudo letters fall outside [A-Za-z], while an
    // English word left outside every bracket pair is caught.
    return rest.contains(letters);
}

struct GObjectDeleter
{
    // Lets std::unique_ptr hold a reference handed back by libatspi and drop it with
    // g_object_unref.
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Accessible = std::unique_ptr<AtspiAccessible, GObjectDeleter>;

// Takes a string libatspi allocated for the caller, copies it and frees it; a null pointer becomes
// an empty QString.
QString takeString(gchar *text)
{
    const QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// One node of the tree as a screen reader sees it.
struct Node
{
    AtspiRole role = ATSPI_ROLE_INVALID;
    QString roleName;
    QString name;
    QString description;
    bool focusable = false;
    bool focused = false;
    bool checked = false;
    bool editable = false;
    QString path; // roles from the window down, for messages
};

// Each call queries the bus afresh, because caching is off; errors are passed as nullptr and not
// reported.
Node readNode(AtspiAccessible *accessible, const QString &parentPath)
{
    Node node;
    node.role = atspi_accessible_get_role(accessible, nullptr);
    node.roleName = takeString(atspi_accessible_get_role_name(accessible, nullptr));
    node.name = takeString(atspi_accessible_get_name(accessible, nullptr));
    node.description = takeString(atspi_accessible_get_description(accessible, nullptr));
    // The state set is a reference of its own and is released once the four flags are read.
    AtspiStateSet *states = atspi_accessible_get_state_set(accessible);
    node.focusable = atspi_state_set_contains(states, ATSPI_STATE_FOCUSABLE);
    node.focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
    node.checked = atspi_state_set_contains(states, ATSPI_STATE_CHECKED);
    node.editable = atspi_state_set_contains(states, ATSPI_STATE_EDITABLE);
    g_object_unref(states);
    // The window's node has an empty parent path, so its path is its role name; below it each
    // level appends " > " and its role name, e.g. parent "A > B" with role name "C" gives "A > B >
    // C".
    node.path = parentPath.isEmpty() ? node.roleName : parentPath + QStringLiteral(" > ") + node.roleName;
    return node;
}

bool isShowing(AtspiAccessible *accessible)
{
    AtspiStateSet *states = atspi_accessible_get_state_set(accessible);
    const bool showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    g_object_unref(states);
    return showing;
}

// Depth-first over the showing part of the tree; `visit` returns true to stop.
bool walk(AtspiAccessible *accessible, const QString &parentPath,
          const std::function<bool(AtspiAccessible *, const Node &)> &visit)
{
    // A node that is not showing ends the walk of its whole subtree, so hidden pages and their
    // controls are never visited or checked.
    if (!isShowing(accessible))
        return false;
    const Node node = readNode(accessible, parentPath);
    // A true from `visit` returns straight up through every level and ends the walk at the first
    // match.
    if (visit(accessible, node))
        return true;
    const int count = atspi_accessible_get_child_count(accessible, nullptr);
    for (int i = 0; i < count; ++i) {
        // Each child is owned for its recursive walk and released after it; a null child, as
        // returned on error, is skipped.
        Accessible child(atspi_accessible_get_child_at_index(accessible, i, nullptr));
        if (child && walk(child.get(), node.path, visit))
            return true;
    }
    return false;
}

// `visit` never stops the walk, so every showing node is collected in depth-first pre-order.
QList<Node> readTree(AtspiAccessible *window)
{
    QList<Node> nodes;
    walk(window, {}, [&nodes](AtspiAccessible *, const Node &node) {
        nodes.append(node);
        return false;
    });
    return nodes;
}

// Controls a user operates, by role; each needs a name. Scroll bars are left out: no desktop
// names them. (Qt marks every Quick item focusable, static texts included, so the state says
// nothing here.)
bool isControl(const Node &node)
{
    static const QSet<AtspiRole> roles{ATSPI_ROLE_PUSH_BUTTON, ATSPI_ROLE_TOGGLE_BUTTON, ATSPI_ROLE_CHECK_BOX,
                                       ATSPI_ROLE_RADIO_BUTTON, ATSPI_ROLE_COMBO_BOX, ATSPI_ROLE_ENTRY,
                                       ATSPI_ROLE_PASSWORD_TEXT, ATSPI_ROLE_SPIN_BUTTON, ATSPI_ROLE_SLIDER,
                                       ATSPI_ROLE_LINK, ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_PAGE_TAB,
                                       ATSPI_ROLE_LIST_ITEM};
    // Text nodes count as controls only when editable, so static labels need no name of their own.
    return roles.contains(node.role) || (node.role == ATSPI_ROLE_TEXT && node.editable);
}

// The desktop portal's colour-scheme setting on a bus of the test's own, so that the application
// started on that bus draws light or dark as asked (1 prefer dark, 2 prefer light).
class ColorSchemePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Opens a connection named "colour-scheme-portal" to the given bus, exports Read at the
    // portal's object path and claims the portal's service name. m_serving is true only when both
    // steps succeed, and focusRingRenders checks it before starting the application.
    ColorSchemePortal(const QString &busAddress, uint scheme)
        : m_connection(QDBusConnection::connectToBus(busAddress, QStringLiteral("colour-scheme-portal")))
        , m_scheme(scheme)
    {
        m_serving = m_connection.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                                QDBusConnection::ExportAllSlots)
            && m_connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    // Closes the named connection when the portal goes out of scope at the end of the test
    // function.
    ~ColorSchemePortal() override { QDBusConnection::disconnectFromBus(QStringLiteral("colour-scheme-portal")); }
    bool isServing() const { return m_serving; }

public Q_SLOTS:
    // Ignores the namespace and key and gives the same answer for every setting: the scheme as a
    // uint inside a variant, which itself sits inside the returned variant.
    QDBusVariant Read(const QString &, const QString &) { return QDBusVariant(QVariant::fromValue(QDBusVariant(m_scheme))); }

private:
    QDBusConnection m_connection;
    uint m_scheme;
    bool m_serving = false;
};

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once: without a session bus address the whole test case is skipped, and a failing
    // atspi_init stops it.
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs the private session of scripts/with-test-env");
        QVERIFY2(atspi_init() >= 0, "libatspi could not start");
        // Read everything over the bus each time: the tree changes under the test.
        Accessible desktop(atspi_get_desktop(0));
        // The desktop reference serves only to set the mask and is released when this function
        // returns.
        atspi_accessible_set_cache_mask(desktop.get(), ATSPI_CACHE_NONE);
    }

    // Runs before every test function and every data row, giving a new temporary home, a fresh
    // environment and cleared output, so nothing carries over between rows.
    void init()
    {
        m_output.clear();
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        QDir(m_home->path()).mkpath(QStringLiteral("runtime"));
        // The runtime directory is made owner-only, the mode XDG_RUNTIME_DIR requires; it also
        // holds the private bus's socket.
        QFile::setPermissions(m_home->filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.remove(QStringLiteral("QT_NO_GLIB")); // ours (see main); the application needs GLib's loop
        // Runtime, config and data all point into the temporary home; completeOnboarding and the
        // translation rows write there before the application starts.
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home->filePath(QStringLiteral("runtime")));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral("config")));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home->filePath(QStringLiteral("data")));
        // xcb makes the windows X windows that xdotool and import can find and drive.
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Turns Qt's accessibility bridge on without a running screen reader, so the application's
        // tree appears on the AT-SPI bus.
        m_environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        // Nothing answers here: the panel's suggestions fail at once, with their error row.
        m_environment.insert(QStringLiteral("KAVELO_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
        // English unless a row changes it; LC_ALL and LC_MESSAGES from the calling environment are
        // removed so they do not reach the application.
        m_environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en_US"));
        m_environment.remove(QStringLiteral("LC_ALL"));
        m_environment.remove(QStringLiteral("LC_MESSAGES"));
        // Back to English texts; only useLanguage sets it for a row.
        m_pseudo = false;
    }

    void cleanup()
    {
        // The application goes first, then the private bus; each gets up to 3 s to end after
        // terminate.
        for (QProcess *process : {m_app.get(), m_bus.get()}) {
            if (process && process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(3000);
            }
        }
        m_app.reset();
        m_bus.reset();
        // On failure the collected output is printed; it holds what output() had read during the
        // test.
        if (QTest::currentTestFailed())
            qWarning("Application output:\n%s", qPrintable(m_output));
    }

    void onboardingStepsAreNamed_data() { languages(); }
    void onboardingStepsAreNamed()
    {
        // Must come before startApp, because it changes the environment that startApp hands over.
        useLanguage();
        startApp();
        Accessible window = waitForWindow(text("Welcome to Kavelo"));
        QVERIFY(window);
        // checkWindow fails through QVERIFY2, which returns only from checkWindow, so each step
        // checks currentTestFailed before going on.
        checkWindow(window.get(), QStringLiteral("welcome"));
        if (QTest::currentTestFailed())
            return;

        // Each step is left by pressing its button and entered by waiting for a control that only
        // the next step has.
        QVERIFY(press(window.get(), text("Get started")));
        QVERIFY(waitForControl(window.get(), text("Continue")));
        checkWindow(window.get(), QStringLiteral("shortcut"));
        if (QTest::currentTestFailed())
            return;

        // Screen recording is granted on X11: "Continue" leads to the first capture.
        QVERIFY(press(window.get(), text("Continue")));
        QVERIFY(waitForControl(window.get(), text("Skip this step")));
        checkWindow(window.get(), QStringLiteral("try a capture"));
        if (QTest::currentTestFailed())
            return;

        QVERIFY(press(window.get(), text("Skip this step")));
        QVERIFY(waitForControl(window.get(), text("Finish")));
        checkWindow(window.get(), QStringLiteral("finish"));
        if (QTest::currentTestFailed())
            return;
    }

    void settingsSectionsAreNamed_data() { languages(); }
    void settingsSectionsAreNamed()
    {
        useLanguage();
        // The onboarding flag must be written before the application starts so that it goes
        // straight to launch.
        completeOnboarding();
        startApp();
        QVERIFY(waitForLaunch());
        // A second process started with "settings" must exit with 0. The window is then looked for
        // under the first process's node, since application() matches m_app's process id.
        QCOMPARE(runOnce({QStringLiteral("settings")}), 0);
        Accessible window = waitForWindow(text("Kavelo Settings"));
        QVERIFY(window);

        // Each section through its button in the section bar, and what marks it as shown.
        const QList<std::pair<QString, QString>> sections{
            {text("General"), text("Launch Kavelo at login")},
            {text("Integrations"), text("Connect Linear")},
            {text("Subscription"), text("Usage")},
            {text("About"), text("Check for updates")},
        };
        // Each pair is a section button and a text only that section shows; the window is checked
        // once the marker appears.
        for (const auto &[section, marker] : sections) {
            QVERIFY2(press(window.get(), section), qPrintable(section));
            QVERIFY2(waitForNode(window.get(), marker), qPrintable(marker));
            checkWindow(window.get(), section);
            if (QTest::currentTestFailed())
                return;
        }
    }

    void panelAfterCaptureIsNamed_data() { languages(); }
    void panelAfterCaptureIsNamed()
    {
        useLanguage();
        completeOnboarding();
        startApp();
        QVERIFY(waitForLaunch());
        // The capture is started from a second process. Then a drag with button 1 from (400, 100)
        // through (500, 200) to (700, 300) selects a region, after which the panel window must
        // appear.
        QCOMPARE(runOnce({QStringLiteral("capture")}), 0);
        QTest::qWait(500); // the overlay takes the screens
        xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("100"), QStringLiteral("mousedown"),
                 QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("500"), QStringLiteral("200"),
                 QStringLiteral("mousemove"), QStringLiteral("700"), QStringLiteral("300"), QStringLiteral("mouseup"),
                 QStringLiteral("1")});
        Accessible panel = waitForWindow(text("Kavelo"));
        QVERIFY(panel);
        // The quick actions, and the suggestions' error row with its "Retry".
        QVERIFY(waitForControl(panel.get(), text("Copy text")));
        // The error row's "Retry" must be present and named like any other control.
        QVERIFY(waitForControl(panel.get(), text("Retry")));
        checkWindow(panel.get(), QStringLiteral("processing panel"));
        if (QTest::currentTestFailed())
            return;
    }

    // English only, with no data rows, because names are compared in English.
    void keyboardMovesThroughSettings()
    {
        completeOnboarding();
        startApp();
        QVERIFY(waitForLaunch());
        QCOMPARE(runOnce({QStringLiteral("settings")}), 0);
        Accessible window = waitForWindow(QStringLiteral("Kavelo Settings"));
        QVERIFY(window);

        // Tab visits every control of the General section once and comes round again.
        QStringList order;
        // 24 presses, each of which must move focus within 3 s. A round can only be found if the
        // section has at most 23 stops, since the first name has to come back.
        for (int press = 0; press < 24; ++press) {
            xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
            // The previous name is the last one recorded; on the first press any focused control
            // counts.
            const QString focused = waitForFocusChange(window.get(), order.isEmpty() ? QString() : order.constLast());
            QVERIFY2(!focused.isEmpty(), qPrintable(QStringLiteral("Tab %1 focused nothing after: %2")
                                                        .arg(press + 1).arg(order.join(QStringLiteral(" | ")))));
            order.append(focused);
        }
        // A round ends where the first name returns: with A, B, C, A, … cycle is 3 and the round
        // is A, B, C.
        const qsizetype cycle = order.indexOf(order.constFirst(), 1);
        QVERIFY2(cycle > 0, qPrintable(order.join(QStringLiteral(" | "))));
        const QStringList round = order.mid(0, cycle);
        // Equal sizes mean no control appears twice within one round.
        QCOMPARE(QSet<QString>(round.cbegin(), round.cend()).size(), round.size());
        for (const QString &control : {QStringLiteral("General"), QStringLiteral("Integrations"),
                                       QStringLiteral("Subscription"), QStringLiteral("About"),
                                       QStringLiteral("Nothing"), QStringLiteral("Image"), QStringLiteral("Text"),
                                       QStringLiteral("Launch Kavelo at login")}) {
            QVERIFY2(round.contains(control), qPrintable(control + QStringLiteral(" not in: ") + round.join(QStringLiteral(" | "))));
        }
        // Matched by prefix, so the shortcut control's name may carry more text after these words.
        QVERIFY2(std::any_of(round.cbegin(), round.cend(), [](const QString &name) { return name.startsWith(QStringLiteral("Capture shortcut")); }),
                 qPrintable(round.join(QStringLiteral(" | "))));

        // Shift+Tab goes back the same way.
        const QString current = focusedName(window.get());
        xdotool({QStringLiteral("key"), QStringLiteral("shift+Tab")});
        const QString back = waitForFocusChange(window.get(), current);
        // Expected is the entry before current in the round, wrapping around: at index 0 of a
        // round of 10, (0 + 10 - 1) % 10 is 9.
        QCOMPARE(back, round.at((round.indexOf(current) + round.size() - 1) % round.size()));

        // Space toggles the focused switch; Enter opens the focused section.
        while (focusedName(window.get()) != QStringLiteral("Launch Kavelo at login")) {
            const QString before = focusedName(window.get());
            xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
            QVERIFY(!waitForFocusChange(window.get(), before).isEmpty());
        }
        // findNode returns a default, unchecked Node when no node carries the name.
        const bool wasChecked = findNode(window.get(), QStringLiteral("Launch Kavelo at login")).checked;
        xdotool({QStringLiteral("key"), QStringLiteral("space")});
        // Polls until the switch's checked state has flipped.
        QTRY_COMPARE(findNode(window.get(), QStringLiteral("Launch Kavelo at login")).checked, !wasChecked);
        while (focusedName(window.get()) != QStringLiteral("About")) {
            const QString before = focusedName(window.get());
            xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
            QVERIFY(!waitForFocusChange(window.get(), before).isEmpty());
        }
        // Return on the focused About button must open that section, whose marker text then
        // appears.
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(waitForNode(window.get(), QStringLiteral("Check for updates")));
    }

    // The focus ring in light and dark, for review: <build>/window-renders/focus-<what>-<scheme>.png.
    void focusRingRenders_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addRow("light") << false;
        QTest::addRow("dark") << true;
    }

    void focusRingRenders()
    {
        QFETCH(bool, dark);
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // startPrivateBus also points the application's session bus at this bus. From here on,
        // windows are found through xdotool rather than through the accessibility tree.
        const QString address = startPrivateBus();
        QVERIFY(!address.isEmpty());
        // 1 asks for dark, 2 for light.
        ColorSchemePortal portal(address, dark ? 1 : 2);
        QVERIFY(portal.isServing());
        completeOnboarding();
        startApp();
        QVERIFY(waitForLaunch());
        QCOMPARE(runOnce({QStringLiteral("settings")}), 0);
        // Title patterns are anchored, so "^Kavelo Settings$" and "^Kavelo$" never match each
        // other's window.
        QVERIFY(waitForXWindow(QStringLiteral("^Kavelo Settings$")));
        QTest::qWait(800); // the section's first frame

        // Tab by Tab: a section tab, the recorder, a segment, the switch.
        const QList<std::pair<int, QString>> stops{{1, QStringLiteral("section")}, {5, QStringLiteral("recorder")},
                                                   {7, QStringLiteral("segment")}, {9, QStringLiteral("switch")}};
        // Counts the Tabs already sent; the stops are totals, so reaching stop 5 after stop 1
        // sends four more presses.
        int pressed = 0;
        for (const auto &[tabs, what] : stops) {
            for (; pressed < tabs; ++pressed)
                xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
            QTest::qWait(400);
            renderWindow(QStringLiteral("^Kavelo Settings$"), QStringLiteral("focus-settings-%1-%2").arg(what, scheme));
        }

        // The panel after a capture: its first quick action.
        QCOMPARE(runOnce({QStringLiteral("capture")}), 0);
        QTest::qWait(500);
        xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("100"), QStringLiteral("mousedown"),
                 QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("500"), QStringLiteral("200"),
                 QStringLiteral("mousemove"), QStringLiteral("700"), QStringLiteral("300"), QStringLiteral("mouseup"),
                 QStringLiteral("1")});
        QVERIFY(waitForXWindow(QStringLiteral("^Kavelo$")));
        QTest::qWait(800);
        // One Tab from the panel's start moves focus to its first quick action before the render.
        xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
        QTest::qWait(400);
        renderWindow(QStringLiteral("^Kavelo$"), QStringLiteral("focus-panel-quickaction-%1").arg(scheme));
    }

    void startsInEnglishWithOneLine_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("translationFile"); // written as kavelo_fr.qm where set
        QTest::addColumn<bool>("withoutAccessibilityBus");
        QTest::addColumn<QString>("line");
        // A null translationFile means no file is written; the empty-translation row passes a
        // non-null empty array, so an empty kavelo_fr.qm is written.
        QTest::addRow("no translation for the language")
            << QStringLiteral("fr_FR") << QByteArray() << false << QStringLiteral("Kavelo has no translation for fr");
        QTest::addRow("malformed translation")
            << QStringLiteral("fr_FR") << QByteArray("<TS version=\"2.1\">not a compiled translation")
            << false << QStringLiteral("kavelo_fr.qm cannot be read: showing Kavelo in English.");
        // A language without a region is still expected to report kavelo_fr.qm.
        QTest::addRow("empty translation")
            << QStringLiteral("fr") << QByteArray("") << false << QStringLiteral("kavelo_fr.qm cannot be read");
        // Only this row starts the private bus, which has no accessibility bus service.
        QTest::addRow("no accessibility bus")
            << QStringLiteral("en_US") << QByteArray() << true
            << QStringLiteral("Screen readers cannot reach Kavelo: the desktop has no accessibility bus");
    }

    void startsInEnglishWithOneLine()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, translationFile);
        QFETCH(bool, withoutAccessibilityBus);
        QFETCH(QString, line);

        m_environment.insert(QStringLiteral("LANGUAGE"), language);
        // isNull rather than isEmpty, so the empty-file row still writes its file.
        if (!translationFile.isNull()) {
            const QString folder = m_home->filePath(QStringLiteral("data/kavelo/translations"));
            QVERIFY(QDir().mkpath(folder));
            QFile file(folder + QStringLiteral("/kavelo_fr.qm"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(translationFile);
        }
        if (withoutAccessibilityBus)
            startPrivateBus();

        startApp();
        // The welcome window is found by its X title, since the row without a bus cannot use the
        // accessibility tree.
        QVERIFY(waitForXWindow(QStringLiteral("^Welcome to Kavelo$")));
        QTRY_VERIFY(output().contains(line));
        QTest::qWait(withoutAccessibilityBus ? 3500 : 500); // the bus check is bounded to 3 s
        // After the wait, the expected line must appear exactly once in all output so far.
        QCOMPARE(output().count(line), 1);
        // The rows are exclusive: translation rows may not mention screen readers, and the bus row
        // may not mention translation at all.
        const bool saysTranslation = output().contains(QStringLiteral("translation"));
        const bool saysAccessibility = output().contains(QStringLiteral("Screen readers"));
        QCOMPARE(saysTranslation, !withoutAccessibilityBus);
        QCOMPARE(saysAccessibility, withoutAccessibilityBus);
        // None of these start-up problems may stop the application.
        QCOMPARE(m_app->state(), QProcess::Running);
    }

private:
    // Rows for the surfaces read in both languages.
    void languages()
    {
        QTest::addColumn<bool>("pseudoLocale");
        QTest::addRow("English") << false;
        QTest::addRow("pseudo-locale") << true;
    }

    void useLanguage()
    {
        // Reads the current row, so it may only be called from a test function fed by languages();
        // English rows keep en_US from init.
        QFETCH(bool, pseudoLocale);
        m_pseudo = pseudoLocale;
        if (m_pseudo)
            m_environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en_XA"));
    }

    // A text as the application should show it in the language of this run.
    QString text(const char *english) const
    {
        // Callers pass UTF-8 literals; in a pseudo run the expected text is the transformed one
        // with its brackets.
        const QString source = QString::fromUtf8(english);
        return m_pseudo ? pseudo(source) : source;
    }

    // Every showing control has a name; in the pseudo-locale every name and description is translated.
    void checkWindow(AtspiAccessible *window, const QString &surface)
    {
        QStringList unnamed;
        QStringList untranslated;
        int controls = 0;
        for (const Node &node : readTree(window)) {
            if (isControl(node)) {
                ++controls;
                // A name made only of whitespace counts as missing.
                if (node.name.trimmed().isEmpty())
                    unnamed.append(node.path);
            }
            // Translation is checked only in pseudo runs, and text or editable nodes are left out;
            // every other node's name and description must keep no plain letter outside brackets.
            if (m_pseudo && !(node.role == ATSPI_ROLE_TEXT || node.editable)) {
                for (const QString &shown : {node.name, node.description}) {
                    if (escapesTranslation(shown))
                        untranslated.append(node.roleName + QStringLiteral(" \"") + shown + QLatin1Char('"'));
                }
            }
        }
        // Logged on every run, so each surface's control count is visible even when it passes.
        qInfo("%s: %d controls, %lld without a name", qPrintable(surface), controls, qlonglong(unnamed.size()));
        // A window with no controls at all fails.
        QVERIFY2(controls > 0, qPrintable(surface + QStringLiteral(": no controls found")));
        QVERIFY2(unnamed.isEmpty(), qPrintable(surface + QStringLiteral(": controls without a name:\n  ") + unnamed.join(QStringLiteral("\n  "))));
        QVERIFY2(untranslated.isEmpty(), qPrintable(surface + QStringLiteral(": texts that escape translation:\n  ") + untranslated.join(QStringLiteral("\n  "))));
    }

    void completeOnboarding()
    {
        // Written under XDG_CONFIG_HOME in the temporary home before startApp; tests that call
        // this wait for launch rather than for the welcome window.
        QSettings settings(m_home->filePath(QStringLiteral("config/kavelo/kavelo.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("is-onboarding-completed"), true);
    }

    void startApp()
    {
        m_app = std::make_unique<QProcess>();
        m_app->setProcessEnvironment(m_environment);
        // Merged channels let output() read stdout and stderr as one stream.
        m_app->setProcessChannelMode(QProcess::MergedChannels);
        m_app->start(kavelo, {});
        QVERIFY(m_app->waitForStarted());
    }

    // A session bus of the test's own without the desktop's services (so without org.a11y.Bus);
    // the application started next uses it. Returns its address.
    QString startPrivateBus()
    {
        const QString config = m_home->filePath(QStringLiteral("bus.conf"));
        const QString socket = m_home->filePath(QStringLiteral("runtime/bare-bus"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        // The configuration listens on the socket and lets every client send, eavesdrop and own
        // any name, which the portal needs to claim its service name.
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                       "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:path=%1</listen>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(socket)
                       .toUtf8());
        file.close();
        m_bus = std::make_unique<QProcess>();
        // --nofork keeps the daemon running as this QProcess, so cleanup can terminate it.
        m_bus->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
        if (!m_bus->waitForStarted())
            return {};
        // Waits up to 5 s, in 20 ms steps, for the socket file; the address is returned even if
        // the file never appears.
        QDeadlineTimer deadline(5000);
        while (!QFile::exists(socket) && !deadline.hasExpired())
            QTest::qWait(20);
        const QString address = QStringLiteral("unix:path=") + socket;
        // Changes the environment of every process started afterwards, including the application,
        // runOnce and xdotool.
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        return address;
    }

    // Launch has run once the tray's absence is logged (the test desktop has no tray host).
    bool waitForLaunch()
    {
        // Polls the output every 50 ms for up to 20 s.
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            if (output().contains(QStringLiteral("No system tray is available")))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    QString output()
    {
        // readAll consumes what the process wrote, so m_output is the only full record; each call
        // appends what is new and returns the whole.
        if (m_app)
            m_output += QString::fromUtf8(m_app->readAll());
        return m_output;
    }

    int runOnce(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(kavelo, arguments);
        // -1 when the second instance has not finished within 10 s; otherwise its exit code.
        if (!process.waitForFinished(10000))
            return -1;
        return process.exitCode();
    }

    void xdotool(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(QStringLiteral("xdotool"), arguments);
        // Each call must finish within 10 s; xdotool's exit code is not checked.
        QVERIFY(process.waitForFinished(10000));
    }

    // The window as the X server shows it, as a PNG next to the other window renders.
    void renderWindow(const QString &titlePattern, const QString &name)
    {
        QProcess search;
        search.setProcessEnvironment(m_environment);
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), titlePattern});
        QVERIFY(search.waitForFinished(10000));
        // The first window id printed by the search; empty output fails the test.
        const QString window = QString::fromLatin1(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
        QVERIFY(!window.isEmpty());
        const QString folder = QStringLiteral(KAVELO_BINARY_DIR "/window-renders");
        QDir().mkpath(folder);
        QProcess import;
        import.setProcessEnvironment(m_environment);
        import.start(QStringLiteral("import"), {QStringLiteral("-window"), window, folder + QLatin1Char('/') + name + QStringLiteral(".png")});
        QVERIFY(import.waitForFinished(20000));
        QCOMPARE(import.exitCode(), 0);
    }

    bool waitForXWindow(const QString &titlePattern)
    {
        // Polls xdotool's search for up to 10 s until it prints a window id.
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QProcess process;
            process.setProcessEnvironment(m_environment);
            process.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), titlePattern});
            process.waitForFinished(10000);
            if (!process.readAllStandardOutput().trimmed().isEmpty())
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // The application's node on the accessibility bus, found by its process.
    Accessible application()
    {
        Accessible desktop(atspi_get_desktop(0));
        const int count = atspi_accessible_get_child_count(desktop.get(), nullptr);
        for (int i = 0; i < count; ++i) {
            Accessible candidate(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
            // Matches the desktop's children by process id, so m_app must already be running.
            if (candidate && qint64(atspi_accessible_get_process_id(candidate.get(), nullptr)) == m_app->processId())
                return candidate;
        }
        return {};
    }

    Accessible waitForWindow(const QString &name)
    {
        // For up to 15 s, looks among the application's top-level children for a showing one whose
        // name equals `name` exactly; otherwise logs and returns an empty pointer.
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            if (Accessible app = application()) {
                const int count = atspi_accessible_get_child_count(app.get(), nullptr);
                for (int i = 0; i < count; ++i) {
                    Accessible window(atspi_accessible_get_child_at_index(app.get(), i, nullptr));
                    if (window && isShowing(window.get()) && takeString(atspi_accessible_get_name(window.get(), nullptr)) == name)
                        return window;
                }
            }
            QTest::qWait(100);
        }
        qWarning("No window \"%s\"", qPrintable(name));
        return {};
    }

    Accessible findAccessible(AtspiAccessible *window, const std::function<bool(const Node &)> &matches)
    {
        Accessible found;
        walk(window, {}, [&](AtspiAccessible *accessible, const Node &node) {
            if (!matches(node))
                return false;
            // walk passes a borrowed pointer that its own child wrapper releases, so g_object_ref
            // takes a reference of our own first.
            found.reset(static_cast<AtspiAccessible *>(g_object_ref(accessible)));
            return true;
        });
        return found;
    }

    Node findNode(AtspiAccessible *window, const QString &name)
    {
        // The first node, depth-first, whose name equals `name`, or a default Node with an empty
        // name when none does; waitForNode relies on that empty name.
        Node result;
        walk(window, {}, [&](AtspiAccessible *, const Node &node) {
            if (node.name != name)
                return false;
            result = node;
            return true;
        });
        return result;
    }

    bool waitForNode(AtspiAccessible *window, const QString &name)
    {
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (!findNode(window, name).name.isEmpty())
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    bool waitForControl(AtspiAccessible *window, const QString &name)
    {
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            // Polls every 100 ms for up to 10 s, and finds only controls, not static texts with
            // the same name.
            if (findAccessible(window, [&name](const Node &node) { return isControl(node) && node.name == name; }))
                return true;
            QTest::qWait(100);
        }
        qWarning("No control \"%s\"", qPrintable(name));
        return false;
    }

    // Activates the named control the way a screen reader does: through its first action.
    bool press(AtspiAccessible *window, const QString &name)
    {
        if (!waitForControl(window, name))
            return false;
        // Searched again after the wait, because the earlier search kept no reference.
        Accessible control = findAccessible(window, [&name](const Node &node) { return isControl(node) && node.name == name; });
        // The action interface is a reference of its own, released before returning.
        AtspiAction *action = atspi_accessible_get_action_iface(control.get());
        if (!action)
            return false;
        GError *error = nullptr;
        // Action 0 is the control's first action; a reported error is logged and freed, and the
        // returned flag decides the result.
        const bool done = atspi_action_do_action(action, 0, &error);
        if (error) {
            qWarning("Action on \"%s\" failed: %s", qPrintable(name), error->message);
            g_error_free(error);
        }
        g_object_unref(action);
        return done;
    }

    QString focusedName(AtspiAccessible *window)
    {
        QString name;
        bool found = false;
        walk(window, {}, [&](AtspiAccessible *, const Node &node) {
            // Frame nodes are skipped even when focused, so the result is always a node below a
            // frame.
            if (!node.focused || node.role == ATSPI_ROLE_FRAME)
                return false;
            name = node.name;
            found = true;
            return true;
        });
        // A focused node without a name reads "(unnamed)", so an empty result always means nothing
        // is focused.
        return found ? (name.isEmpty() ? QStringLiteral("(unnamed)") : name) : QString();
    }

    // The focused control's name once it differs from `previous`; empty when focus stays put.
    QString waitForFocusChange(AtspiAccessible *window, const QString &previous)
    {
        // Polls every 50 ms for up to 3 s.
        QDeadlineTimer deadline(3000);
        QString focused;
        while (!deadline.hasExpired()) {
            focused = focusedName(window);
            if (!focused.isEmpty() && focused != previous)
                return focused;
            QTest::qWait(50);
        }
        return {};
    }

    std::unique_ptr<QTemporaryDir> m_home;
    // Built in init, then changed by rows, useLanguage and startPrivateBus before each startApp.
    QProcessEnvironment m_environment;
    std::unique_ptr<QProcess> m_app;
    std::unique_ptr<QProcess> m_bus;
    QString m_output;
    bool m_pseudo = false;
};

// libatspi's connection lives on GLib's default main context: were Qt's event loop GLib's, it
// would dispatch the bus's events in the middle of libatspi's own blocking calls and deadlock.
// With Qt's own loop libatspi alone reads its connection, inside its calls.
int main(int argc, char **argv)
{
    // Must be set before the QCoreApplication is created, since Qt chooses its event dispatcher
    // then; init removes it again from the application's environment.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication application(argc, argv);
    TestAccessibility test;
    // Records this file's source directory for QFINDTESTDATA lookups.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_accessibility.moc"
