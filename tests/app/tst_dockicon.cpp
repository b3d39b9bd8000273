// The taskbar policy over real windows on the offscreen platform: which windows keep the
// application listed, and how the updater's interface forces it.
#include "app/DockIconManagementService.h"

#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace kavelo;

namespace {

// Turns Latin-1 literals into a QStringList so each table row reads as a plain list of steps; each
// step is later split on its single space into a verb and a name.
QStringList words(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list << QString::fromLatin1(text);
    return list;
}

} // namespace

// Each test builds its own DockIconManagementService and its own windows, so no observation or
// policy carries over from one row or test to the next.
class DockIconTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each step acts on windows "settings" and "onboarding" or on the updater's force flag; after
    // each step the activation policy must be the one listed.
    void policyFollowsWindowsAndUpdater_data()
    {
        // One string per step, always two words: "show", "close" or "destroy" with a window key,
        // or "force" with "on" or "off".
        QTest::addColumn<QStringList>("steps");
        // One letter per step: 'R' means regular after that step, and any other letter means
        // accessory, so three steps expecting regular, regular, accessory read "RRA".
        QTest::addColumn<QString>("expectedPolicies");

        QTest::addRow("opening settings twice observes it once; closing it hides")
            << words({"show settings", "show settings", "close settings"}) << QStringLiteral("RRA");
        QTest::addRow("settings and onboarding: the last close hides")
            << words({"show settings", "show onboarding", "close settings", "close onboarding"}) << QStringLiteral("RRRA");
        QTest::addRow("update prompt with no window, then dismissed")
            << words({"force on", "force off"}) << QStringLiteral("RA");
        QTest::addRow("closing settings while the update shows keeps the icon")
            << words({"show settings", "force on", "close settings", "force off"}) << QStringLiteral("RRRA");
        QTest::addRow("finishing the update while settings is open keeps the icon")
            << words({"force on", "show settings", "force off", "close settings"}) << QStringLiteral("RRRA");
        QTest::addRow("a destroyed window counts as closed")
            << words({"show settings", "show onboarding", "destroy settings", "close onboarding"}) << QStringLiteral("RRRA");
        QTest::addRow("a window shown again after closing is observed again")
            << words({"show settings", "close settings", "show settings", "close settings"}) << QStringLiteral("RARA");
        QTest::addRow("closing a window that was never observed changes nothing")
            << words({"show settings", "close onboarding", "close settings"}) << QStringLiteral("RRA");
    }

    void policyFollowsWindowsAndUpdater()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, expectedPolicies);
        // Keeps the expected letters aligned with the steps; a shorter string would make
        // expectedPolicies[i] read past its end.
        QCOMPARE(steps.size(), expectedPolicies.size());

        DockIconManagementService manager;
        // With no window observed and nothing forced, a new manager starts as accessory.
        QCOMPARE(manager.activationPolicy(), ActivationPolicy::accessory);
        // The windows are held by unique_ptr so a "destroy" step can delete one while the manager
        // still observes it; steps may only name these two keys, and nothing may name a window
        // after it is destroyed.
        std::map<QString, std::unique_ptr<QWindow>> windows;
        windows[QStringLiteral("settings")] = std::make_unique<QWindow>();
        windows[QStringLiteral("onboarding")] = std::make_unique<QWindow>();

        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QStringList parts = steps[i].split(QLatin1Char(' '));
            const QString &verb = parts[0];
            const QString &name = parts[1];
            if (verb == QLatin1String("show")) {
                // The presenters call showDockIcon before showing the window.
                manager.showDockIcon(windows[name].get());
                windows[name]->show();
            } else if (verb == QLatin1String("close")) {
                windows[name]->close();
            } else if (verb == QLatin1String("destroy")) {
                windows[name].reset();
            } else if (verb == QLatin1String("force")) {
                // Only "on" forces the icon; "off" and any other word clear the flag.
                manager.setShouldForceDockIconVisibility(name == QLatin1String("on"));
            }
            const ActivationPolicy expected = expectedPolicies[i] == QLatin1Char('R') ? ActivationPolicy::regular
                                                                                       : ActivationPolicy::accessory;
            // Both the policy and isDockIconVisible are checked after every step, so they must
            // change together.
            QVERIFY2(manager.activationPolicy() == expected, qPrintable(QStringLiteral("after \"%1\"").arg(steps[i])));
            QCOMPARE(manager.isDockIconVisible(), expected == ActivationPolicy::regular);
        }
    }

    void aWindowIsObservedOnce()
    {
        DockIconManagementService manager;
        QWindow settings;
        manager.showDockIcon(&settings);
        settings.show();
        // Called again after the window is already shown; the manager must not add a second entry
        // for the same window.
        manager.showDockIcon(&settings);
        QCOMPARE(manager.observedWindows(), QList<QWindow *>{&settings});
        settings.close();
        QVERIFY(manager.observedWindows().isEmpty());
    }

    // Four window events but only two policy changes: showing onboarding while settings is already
    // observed, and closing settings while onboarding is still open, must emit nothing.
    void policyChangesAreSignalledOncePerChange()
    {
        DockIconManagementService manager;
        QSignalSpy visible(&manager, &DockIconManagementService::isDockIconVisibleChanged);
        QSignalSpy policy(&manager, &DockIconManagementService::activationPolicyChanged);
        QWindow settings, onboarding;
        manager.showDockIcon(&settings);
        settings.show();
        manager.showDockIcon(&onboarding);
        onboarding.show();
        settings.close();
        onboarding.close();
        // One emission when settings first makes the icon visible and one when onboarding, the
        // last window, closes.
        QCOMPARE(visible.count(), 2);
        QCOMPARE(policy.count(), 2);
        QCOMPARE(policy.at(0).at(0).value<ActivationPolicy>(), ActivationPolicy::regular);
        QCOMPARE(policy.at(1).at(0).value<ActivationPolicy>(), ActivationPolicy::accessory);
    }

    // The manager is destroyed while it still observes a shown window, and the test only needs the
    // later close not to crash; nothing is asserted.
    void aWindowOutlivingTheManagerIsHarmless()
    {
        QWindow settings;
        {
            DockIconManagementService manager;
            manager.showDockIcon(&settings);
            settings.show();
        }
        settings.close(); // the observation went with the manager
    }
};

// QTEST_MAIN rather than the GUI-less variant, because QWindow needs a GUI application object.
QTEST_MAIN(DockIconTest)
#include "tst_dockicon.moc"
