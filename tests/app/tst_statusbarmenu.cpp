// The tray menu's commands reach the settings presenter and the updater as the menu promises.
#include "support/RecordingShellServices.h"
#include "ui/StatusBarMenuViewModel.h"

#include <QTest>

using namespace kavelo;
using namespace kavelo::test;

// Drives StatusBarMenuViewModel with the recording fakes, so each command can be checked by what
// the fakes counted or recorded.
class StatusBarMenuTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void headerShowsNameAndVersion()
    {
        StatusBarMenuViewModel menu(QStringLiteral("Unknown"), std::make_shared<RecordingSettingsPresenter>(),
                                    std::make_shared<CountingUpdater>());
        QCOMPARE(menu.property("productName").toString(), QStringLiteral("Kavelo"));
        // The version string given to the constructor is shown unchanged, and versionText puts
        // "Version: " in front of it.
        QCOMPARE(menu.property("currenApplicationVersion").toString(), QStringLiteral("Unknown"));
        QCOMPARE(menu.property("versionText").toString(), QStringLiteral("Version: Unknown"));
    }

    void commandsReachTheirServices()
    {
        auto presenter = std::make_shared<RecordingSettingsPresenter>();
        auto updater = std::make_shared<CountingUpdater>();
        int quits = 0;
        // The fourth argument is the quit action; the lambda captures the counter by reference, so
        // each quit shows up in quits.
        StatusBarMenuViewModel menu(QStringLiteral("0.1.0"), presenter, updater, [&quits] { ++quits; });

        // Invoked by name, as the QML menu does.
        QVERIFY(QMetaObject::invokeMethod(&menu, "openSettings"));
        QVERIFY(QMetaObject::invokeMethod(&menu, "openAbout"));
        QVERIFY(QMetaObject::invokeMethod(&menu, "checkForUpdates"));
        QVERIFY(QMetaObject::invokeMethod(&menu, "quit"));

        // Settings keeps what an open window shows; About replaces it.
        const QList<std::pair<SettingsSection, bool>> expected{{SettingsSection::general, false},
                                                               {SettingsSection::about, true}};
        // One entry per presentation, in call order: the section, then whether an open window's
        // current section is replaced.
        QCOMPARE(presenter->presentations, expected);
        QCOMPARE(updater->checks, 1);
        QCOMPARE(quits, 1);
    }
};

QTEST_MAIN(StatusBarMenuTest)
#include "tst_statusbarmenu.moc"
