// The desktop's light/dark preference read from a stand-in Settings portal on a private session
// bus (real D-Bus messages through a real bus daemon), and the design system following it.
#include "capture/FakePortalSession.h"
#include "platform/FakeSettingsPortal.h"
#include "platform/xdg/SettingsPortalColorScheme.h"
#include "support/StdoutCapture.h"
#include "ui/KaveloAppearance.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

using namespace kavelo;
using Scheme = ColorSchemePreference::Scheme;

// Registers Scheme with the meta-type system so QTest data columns and QFETCH can hold it.
Q_DECLARE_METATYPE(Scheme)

namespace {

// Collects every scheme the preference reports, in order, so a test can compare the whole history
// at once.
struct Recorder
{
    QList<Scheme> schemes;
    ColorSchemePreference::Listener listener()
    {
        return [this](Scheme scheme) { schemes << scheme; };
    }
};

// Stands in for the portal where the appearance itself is under test.
struct ScriptedPreference : ColorSchemePreference
{
    // Keeps the appearance's listener so the test can call it directly with any scheme, with no
    // bus involved.
    Listener listener;
    void watch(Listener l) override { listener = std::move(l); }
};

} // namespace

class TestColorScheme : public QObject
{
    Q_OBJECT

    test::PrivateSessionBus m_bus; // before anything touches QtDBus

private Q_SLOTS:
    // Every test needs the private bus; its error text is shown if the daemon failed to start.
    void initTestCase() { QVERIFY2(m_bus.isRunning(), qPrintable(m_bus.error())); }

    void readAtStart_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<Scheme>("scheme");
        QTest::addColumn<int>("logLines");

        // Raw portal numbers: 1 is expected as dark, 2 as light, 0 as no preference.
        QTest::addRow("prefer dark") << QVariant(uint(1)) << Scheme::dark << 0;
        QTest::addRow("prefer light") << QVariant(uint(2)) << Scheme::light << 0;
        QTest::addRow("no preference") << QVariant(uint(0)) << Scheme::noPreference << 0;
        // Unrecognised numbers and non-integer values both fall back to no preference, each
        // costing exactly one log line.
        QTest::addRow("unknown number") << QVariant(uint(7)) << Scheme::noPreference << 1;
        QTest::addRow("wrong type") << QVariant(QStringLiteral("dark")) << Scheme::noPreference << 1;
    }

    void readAtStart()
    {
        QFETCH(QVariant, value);
        QFETCH(Scheme, scheme);
        QFETCH(int, logLines);

        test::FakeSettingsPortal portal(value);
        QVERIFY(portal.isServing());
        SettingsPortalColorScheme preference;
        Recorder recorder;
        test::StdoutCapture output;
        preference.watch(recorder.listener());
        // QTRY spins the event loop until the asynchronous read has been reported, exactly once.
        QTRY_COMPARE(recorder.schemes.size(), 1);
        QCOMPARE(recorder.schemes.first(), scheme);
        QCOMPARE(output.lines().size(), logLines);
    }

    void followsChangesAtRunTime()
    {
        test::FakeSettingsPortal portal(uint(0));
        SettingsPortalColorScheme preference;
        Recorder recorder;
        preference.watch(recorder.listener());
        QTRY_COMPARE(recorder.schemes, QList<Scheme>{Scheme::noPreference});

        portal.change(uint(1));
        QTRY_COMPARE(recorder.schemes, (QList<Scheme>{Scheme::noPreference, Scheme::dark}));
        // Another setting changing is not a colour scheme change.
        portal.changeOther(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 5);
        // Right key in another namespace, also ignored, so only the change to 2 adds to the list.
        portal.changeOther(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), uint(2));
        portal.change(uint(2));
        QTRY_COMPARE(recorder.schemes, (QList<Scheme>{Scheme::noPreference, Scheme::dark, Scheme::light}));
    }

    void silentPortalNeverHoldsUpStart()
    {
        test::FakeSettingsPortal portal(uint(1));
        portal.setSilent(true);
        SettingsPortalColorScheme preference(300);
        Recorder recorder;
        test::StdoutCapture output;
        QElapsedTimer clock;
        clock.start();
        preference.watch(recorder.listener());
        // watch() is timed: with the portal silent it must still return in under 100 ms, so the
        // read never blocks the caller.
        QVERIFY(clock.elapsed() < 100);
        QTRY_COMPARE(output.lines().size(), 1); // after the bounded wait
        QVERIFY2(output.lines().first().contains(QStringLiteral("following the palette")), qPrintable(output.lines().first()));
        QVERIFY(recorder.schemes.isEmpty());
        // One read only: nothing retries after the wait runs out.
        QCOMPARE(portal.reads(), 1);

        // A portal that wakes up later is still followed.
        portal.change(uint(1));
        // Even after the unanswered read, SettingChanged is still followed, and it adds no further
        // log line.
        QTRY_COMPARE(recorder.schemes, QList<Scheme>{Scheme::dark});
        QCOMPARE(output.lines().size(), 1);
    }

    void missingPortalIsOneLogLine()
    {
        // No portal is serving here; the 100 ms wait below checks that the single log line is not
        // followed by a second.
        SettingsPortalColorScheme preference;
        Recorder recorder;
        test::StdoutCapture output;
        preference.watch(recorder.listener());
        QTRY_COMPARE(output.lines().size(), 1);
        QTest::qWait(100);
        QCOMPARE(output.lines().size(), 1);
        QVERIFY(recorder.schemes.isEmpty());
    }

    void appearanceFollowsThePreferenceOverThePalette()
    {
        KaveloAppearance *appearance = KaveloAppearance::instance();
        // A window colour with lightness below 128 counts as a dark palette; the appearance must
        // agree before any preference is attached.
        const bool paletteDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
        QCOMPARE(appearance->isDark(), paletteDark);

        auto preference = std::make_shared<ScriptedPreference>();
        appearance->followDesktopPreference(preference);
        QVERIFY(preference->listener);
        QSignalSpy changed(appearance, &KaveloAppearance::darkChanged);

        // Always sends the scheme opposite to the palette, so the change shows whatever the host's
        // palette is.
        preference->listener(paletteDark ? Scheme::light : Scheme::dark);
        QCOMPARE(appearance->isDark(), !paletteDark);
        QCOMPARE(changed.size(), 1);
        preference->listener(paletteDark ? Scheme::light : Scheme::dark); // the same again: no signal
        QCOMPARE(changed.size(), 1);
        // noPreference hands control back to the palette, a second change and so a second signal.
        preference->listener(Scheme::noPreference); // back to the palette
        QCOMPARE(appearance->isDark(), paletteDark);
        QCOMPARE(changed.size(), 2);

        // A scheme pinned for a render wins over the desktop.
        preference->listener(Scheme::dark);
        // The pin overrides the dark preference; clearing it with nullopt brings the preference
        // back.
        appearance->setPinnedDark(false);
        QVERIFY(!appearance->isDark());
        appearance->setPinnedDark(std::nullopt);
        QVERIFY(appearance->isDark());
        // Detaches the scripted preference from the shared appearance instance.
        appearance->followDesktopPreference(nullptr);
    }
};

QTEST_MAIN(TestColorScheme)
#include "tst_colorscheme.moc"
