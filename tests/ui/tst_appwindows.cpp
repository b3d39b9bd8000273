// The onboarding and settings windows and the tray menu: each opens hosting its views over view
// models from the presenter's factory, binds them without a single QML warning, renders its screens
// light and dark to PNG files for review, and (the two windows) lets the window, its views and its
// view models go when it closes.
// Output: <build>/window-renders/<window>-<state>-<scheme>.png.
//
// Preferences, the autostart entry, the shortcut recorder and the clipboard are the real ones
// (under a temporary XDG_CONFIG_HOME); what the desktop, the backend and Linear would answer is
// scripted.

#include "PanelTestSupport.h"
#include "support/QuickItemSearch.h"
#include "support/RecordingShellServices.h"
#include "support/ScriptedPermissionsChecker.h"

#include "capture/GlobalHotKeyFacility.h"
#include "capture/ShortcutRecordingService.h"
#include "core/AppUpdater.h"
#include "core/DockIconManager.h"
#include "integrations/ClipboardCopyingService.h"
#include "integrations/LinearConfigurationStore.h"
#include "integrations/LinearConnectionService.h"
#include "integrations/LoginItemManagementService.h"
#include "integrations/SettingsStorageService.h"
#include "integrations/UserDefaults.h"
#include "api/DeviceConnector.h"
#include "api/UsageFetcher.h"
#include "platform/capture/NullHotKeyGrabber.h"
#include "processing/LinearConnectViewModel.h"
#include "ui/KaveloAppearance.h"
#include "ui/OnboardingPresentationService.h"
#include "ui/SettingsPresentationService.h"
#include "ui/StatusBarMenuWindow.h"
#include "ui/StatusBarMenuViewModel.h"
#include "ui/settings/UsageSettingsViewModel.h"
#include "ui/onboarding/OnboardingViewModel.h"
#include "ui/settings/AboutSettingsViewModel.h"
#include "ui/settings/GeneralSettingsViewModel.h"
#include "ui/settings/IntegrationsSettingsViewModel.h"

#include <QDir>
#include <QFontDatabase>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

using namespace kavelo;
using namespace kavelo::test;

namespace {

// Keeps the configuration in two optionals instead of on disk; a test writes key and team directly
// to start connected, and clearConfiguration empties both.
class MemoryLinearConfigurationStore final : public LinearConfigurationStore
{
public:
    std::optional<QString> key;
    std::optional<LinearTeam> team;
    std::optional<QString> apiKey() override { return key; }
    std::optional<LinearTeam> defaultTeam() override { return team; }
    // Configured only when both a key and a team are present; either one alone counts as not
    // configured.
    bool isConfigured() override { return key.has_value() && team.has_value(); }
    void saveAPIKey(const QString &apiKey) override { key = apiKey; }
    void saveDefaultTeam(const LinearTeam &defaultTeam) override { team = defaultTeam; }
    void clearConfiguration() override
    {
        key.reset();
        team.reset();
    }
};

class ScriptedUsageFetcher final : public UsageFetcher
{
public:
    // Fixed usage figures, returned without waiting, so the usage section always has the same
    // numbers to render.
    QCoro::Task<UsageResponse> fetchUsage() override
    {
        UsageResponse usage;
        usage.month = QStringLiteral("2026-12");
        usage.actionsUsed = 42;
        usage.actionsLimit = 300;
        usage.selectionsUsed = 120;
        usage.selectionsLimit = 1000;
        co_return usage;
    }
};

class ScriptedDeviceConnector final : public DeviceConnector
{
public:
    QCoro::Task<QString> currentDeviceToken() override { co_return QStringLiteral("token"); }
    QCoro::Task<QString> renewDeviceToken() override { co_return QStringLiteral("token"); }
    QCoro::Task<QString> deviceIdentifier() override { co_return QStringLiteral("7f3c2a9e-51b4-4d0e-9c61-2b8e4f0a6d13"); }
};

// Records each window it is asked to show the dock icon for: onboardingSteps expects one entry
// after one presentation, onboardingPresentedAgainKeepsItsWindow two after two.
class CountingDockIconManager final : public DockIconManager
{
public:
    QList<QWindow *> shown;
    void showDockIcon(QWindow *window) override { shown << window; }
    bool shouldForceDockIconVisibility() const override { return false; }
    void setShouldForceDockIconVisibility(bool) override {}
    ActivationPolicy activationPolicy() const override { return ActivationPolicy::accessory; }
};

// The control of the view whose text is `text`.
QQuickItem *itemWithText(QQuickItem *root, const QString &text)
{
    // Depth-first search returning the first button whose text matches exactly; an item with that
    // text that is not a QQuickAbstractButton is passed over, and nullptr means none matched.
    if (root->property("text").toString() == text && root->inherits("QQuickAbstractButton"))
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = itemWithText(child, text))
            return found;
    }
    return nullptr;
}

void saveRender(QQuickWindow *window, const QString &name, bool dark)
{
    // The name gets a -dark or -light suffix, so the two schemes of one row write separate files;
    // QVERIFY fails the test when the PNG cannot be written.
    const QImage picture = window->grabWindow();
    const QString path = QStringLiteral(KAVELO_BINARY_DIR "/window-renders/%1-%2.png").arg(name, dark ? u"dark" : u"light");
    QVERIFY(picture.save(path));
    qInfo("%s (%dx%d)", qPrintable(path), picture.width(), picture.height());
}

} // namespace

class AppWindowsTest : public QObject
{
    Q_OBJECT

private:
    // Made anew in init() for each test function and data row, so preferences, shortcuts and
    // configuration written by one run never reach the next.
    std::optional<QTemporaryDir> m_dir;
    std::shared_ptr<ScriptedPermissionsChecker> m_permissions;
    std::shared_ptr<MemoryLinearConfigurationStore> m_linear;
    // One hotkey facility per test, handed to each recording service and view model the presenters
    // build during that test.
    std::shared_ptr<GlobalHotKeyFacility> m_facility;
    std::shared_ptr<CountingDockIconManager> m_dock;

    QString preferencesPath() const { return m_dir->filePath(QStringLiteral("kavelo.conf")); }
    // Each call opens a new store over the same preferences file, so a store made after the test
    // acts reads back what the view models wrote, as onboardingFinishClosesWindow checks.
    std::shared_ptr<SettingsStorageService> makeStore() const
    {
        return std::make_shared<SettingsStorageService>(openUserDefaults(preferencesPath()));
    }
    std::shared_ptr<LoginItemManagementService> makeLoginItems() const
    {
        return std::make_shared<LoginItemManagementService>(QStringLiteral("/usr/bin/kavelo"));
    }

    // Each factory builds a fresh view model when the presenter asks for one; they capture this
    // and read the members at call time, so the presenter must not outlive the test function.
    std::shared_ptr<SettingsPresentationService> makeSettingsPresenter()
    {
        SettingsPresentationService::SectionViewModelFactories factories{
            .makeGeneral = [this] {
                return std::make_unique<GeneralSettingsViewModel>(makeStore(), makeLoginItems(),
                                                                  std::make_shared<ShortcutRecordingService>(m_facility), m_facility);
            },
            .makeIntegrations = [this] {
                // The integrations view model gets its own factory for connect view models, which
                // disconnectStartsTheConnectViewAfresh relies on to see a new one after
                // Disconnect.
                return std::make_unique<IntegrationsSettingsViewModel>(m_permissions, m_linear, [this] {
                    return std::make_unique<LinearConnectViewModel>(m_linear, std::make_shared<LinearConnectionService>());
                });
            },
            .makeUsage = [] { return std::make_unique<UsageSettingsViewModel>(std::make_shared<ScriptedUsageFetcher>()); },
            .makeAbout = [] {
                return std::make_unique<AboutSettingsViewModel>(QStringLiteral("0.1.0"), std::make_shared<CountingUpdater>(),
                                                                std::make_shared<ScriptedDeviceConnector>(),
                                                                std::make_shared<ClipboardCopyingService>());
            },
        };
        return std::make_shared<SettingsPresentationService>(std::move(factories), m_dock);
    }

    std::shared_ptr<OnboardingPresentationService> makeOnboardingPresenter()
    {
        // The view model holds its presenter weakly, as the composition root's does.
        auto weakPresenter = std::make_shared<std::weak_ptr<OnboardingPresenter>>();
        // The factory reads weakPresenter only when it runs, after the assignment below; sharing
        // the weak_ptr lets the lambda see a value set after construction without holding the
        // presenter strongly.
        auto presenter = std::make_shared<OnboardingPresentationService>(
            [this, weakPresenter] {
                return std::make_unique<OnboardingViewModel>(makeStore(), m_permissions,
                                                             std::make_shared<ShortcutRecordingService>(m_facility), m_facility,
                                                             makeLoginItems(), *weakPresenter);
            },
            m_dock);
        *weakPresenter = presenter;
        return presenter;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed once for the whole test case; init() and cleanup() then take the warnings of
        // each test function.
        WarningCollector::install();
        QVERIFY2(QFontDatabase::families().contains(QStringLiteral("Material Icons")),
                 "the Material icon font (fonts-material-design-icons-iconfont) is not installed");
        // saveRender writes here; mkpath also succeeds when the directory already exists.
        QDir().mkpath(QStringLiteral(KAVELO_BINARY_DIR "/window-renders"));
    }

    void init()
    {
        // emplace destroys the previous temporary directory, removing its files, before it makes
        // the new one.
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        // Both variables point into the temporary directory, so neither the user's configuration
        // nor the system-wide configuration directories are read during the test.
        qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", m_dir->filePath(QStringLiteral("etc-xdg")).toLocal8Bit());
        m_permissions = std::make_shared<ScriptedPermissionsChecker>();
        m_linear = std::make_shared<MemoryLinearConfigurationStore>();
        m_facility = std::make_shared<GlobalHotKeyFacility>(std::make_shared<NullHotKeyGrabber>(QString()),
                                                            m_dir->filePath(QStringLiteral("shortcuts.conf")));
        m_dock = std::make_shared<CountingDockIconManager>();
        // Drops the warnings raised by the setup above, so cleanup() fails only on what the test
        // itself caused.
        WarningCollector::take();
    }

    void cleanup()
    {
        const QStringList warnings = WarningCollector::take();
        // Fails the test on any warning, listing them one per line in the message.
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void onboardingSteps_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("guide");
        QTest::addColumn<bool>("dark");
        // Only screenRecording has a guide row, reached by the requestScreenRecording call below;
        // six states times two schemes give twelve rows.
        const QList<std::pair<const char *, bool>> states{{"welcome", false}, {"shortcut", false}, {"screenRecording", false},
                                                          {"screenRecording", true}, {"tryCapture", false}, {"finish", false}};
        for (const auto &[step, guide] : states) {
            for (bool dark : {true, false})
                QTest::addRow("%s%s-%s", step, guide ? "-guide" : "", dark ? "dark" : "light") << QString::fromLatin1(step) << guide << dark;
        }
    }

    void onboardingSteps()
    {
        QFETCH(QString, step);
        QFETCH(bool, guide);
        QFETCH(bool, dark);
        KaveloAppearance::instance()->setPinnedDark(dark);
        // Written before the presenter exists, so the view model starts at this step, which the
        // currentStep check below confirms.
        openUserDefaults(preferencesPath())->setValue(QStringLiteral("onboarding-step"), step);

        auto presenter = makeOnboardingPresenter();
        presenter->presentOnboarding();
        QPointer<QQuickWindow> window = presenter->onboardingWindow();
        QVERIFY(window);
        QPointer<QObject> viewModel = presenter->viewModel();
        QVERIFY(viewModel);
        QCOMPARE(viewModel->property("currentStep").toString(), step);
        QCOMPARE(window->title(), QStringLiteral("Welcome to Kavelo"));
        QCOMPARE(window->size(), QSize(350, 450));
        QVERIFY(window->isVisible());
        // Exactly one dock icon request, for this window.
        QCOMPARE(m_dock->shown, QList<QWindow *>{window.data()});
        if (guide) {
            // In guide rows the test waits for needsAppRestart before it renders, so the picture
            // shows the guide rather than the plain step.
            QVERIFY(QMetaObject::invokeMethod(viewModel, "requestScreenRecording"));
            QVERIFY(waitUntil([&] { return viewModel->property("needsAppRestart").toBool(); }));
        }
        // A short pause lets the scene draw the state set above before it is grabbed.
        QTest::qWait(50);
        saveRender(window, QStringLiteral("onboarding-%1%2").arg(step, guide ? u"-guide" : u""), dark);

        presenter->dismissOnboarding();
        QVERIFY(!presenter->onboardingWindow());
        // The presenter's pointer clears at once, but the window and the view model are deleted
        // later, so the QPointers are polled until both are null.
        QVERIFY(waitUntil([&] { return window.isNull() && viewModel.isNull(); }));
    }

    // Where the desktop's portal grants screen recording, the guide is no dead end: its button asks
    // the desktop again, and an answer of Allow moves on.
    void screenRecordingGuideAsksAgain()
    {
        // Starts at the screen-recording step, so the first request through the view model leads
        // to the guide.
        openUserDefaults(preferencesPath())->setValue(QStringLiteral("onboarding-step"), QStringLiteral("screenRecording"));
        auto presenter = makeOnboardingPresenter();
        presenter->presentOnboarding();
        QPointer<QQuickWindow> window = presenter->onboardingWindow();
        QPointer<QObject> viewModel = presenter->viewModel();
        QVERIFY(window && viewModel);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(QMetaObject::invokeMethod(viewModel, "requestScreenRecording"));
        QVERIFY(waitUntil([&] { return viewModel->property("needsAppRestart").toBool(); }));
        // One request so far: the one made through the view model.
        QCOMPARE(m_permissions->requests.size(), 1);

        QQuickItem *button = nullptr;
        QVERIFY(waitUntil([&] {
            // The guide's button is the visible button that has a systemImage property; polling
            // also covers the guide appearing after needsAppRestart turns true.
            button = findItem(window->contentItem(), [](QQuickItem *item) {
                return item->inherits("QQuickAbstractButton") && item->isVisible() && item->property("systemImage").isValid();
            });
            return button != nullptr;
        }));
        // The click is sent at scene coordinates, so the button and each of its ancestors are
        // checked visible first.
        for (QQuickItem *it = button; it; it = it->parentItem())
            QVERIFY(it->isVisible());
        // From here the scripted checker grants, so the second request, made by the click, moves
        // on to tryCapture.
        m_permissions->grantOnRequest = true;
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        QVERIFY(waitUntil([&] { return m_permissions->requests.size() == 2; }));
        QVERIFY(waitUntil([&] { return viewModel->property("currentStep").toString() == QLatin1String("tryCapture"); }));
        m_permissions->grantOnRequest = false;
        m_permissions->statuses.clear();
        presenter->dismissOnboarding();
    }

    void onboardingFinishClosesWindow()
    {
        auto presenter = makeOnboardingPresenter();
        presenter->presentOnboarding();
        QPointer<QQuickWindow> window = presenter->onboardingWindow();
        QPointer<QObject> viewModel = presenter->viewModel();
        QVERIFY(window && viewModel);
        // "Get started", then the last step's "Finish": the view model asks the presenter to close.
        QVERIFY(QMetaObject::invokeMethod(viewModel, "goTo", Q_ARG(QString, QStringLiteral("finish"))));
        // Lets the step change settle before finishing.
        QTest::qWait(20);
        QVERIFY(QMetaObject::invokeMethod(viewModel, "finishOnboarding"));
        QVERIFY(waitUntil([&] { return window.isNull() && viewModel.isNull(); }));
        QVERIFY(!presenter->onboardingWindow());
        // A fresh store over the same file reads back the completion flag the view model wrote.
        QVERIFY(makeStore()->isOnboardingCompleted());
    }

    void onboardingPresentedAgainKeepsItsWindow()
    {
        auto presenter = makeOnboardingPresenter();
        presenter->presentOnboarding();
        QPointer<QQuickWindow> window = presenter->onboardingWindow();
        QPointer<QObject> first = presenter->viewModel();
        // Moving the window lets the check below tell a reused window from a new one at its
        // default position.
        window->setPosition(40, 30);
        presenter->presentOnboarding();
        QCOMPARE(presenter->onboardingWindow(), window.data());
        QCOMPARE(window->position(), QPoint(40, 30));
        QVERIFY(first.isNull()); // new content over a new view model
        QVERIFY(presenter->viewModel());
        // Both presentations asked for the dock icon, even though the window was reused.
        QCOMPARE(m_dock->shown.size(), 2);
        window->close();
        // A closed window is deleted later; waiting for its QPointer to clear makes the next
        // presentation find no window and build one.
        QVERIFY(waitUntil([&] { return window.isNull(); }));
        // Closed: the next presentation makes a new window.
        presenter->presentOnboarding();
        QVERIFY(presenter->onboardingWindow());
        presenter->dismissOnboarding();
    }

    void settingsSections_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("linearConnected");
        QTest::addColumn<bool>("dark");
        // The subscription row maps to SettingsSection::usage below; integrations is rendered both
        // with and without a connected account.
        const QList<std::pair<const char *, bool>> states{{"general", false}, {"integrations", false}, {"integrations", true},
                                                          {"subscription", false}, {"about", false}};
        for (const auto &[section, linear] : states) {
            for (bool dark : {true, false})
                QTest::addRow("%s%s-%s", section, linear ? "-linear" : "", dark ? "dark" : "light") << QString::fromLatin1(section) << linear << dark;
        }
    }

    void settingsSections()
    {
        QFETCH(QString, section);
        QFETCH(bool, linearConnected);
        QFETCH(bool, dark);
        KaveloAppearance::instance()->setPinnedDark(dark);
        // One granted and one denied status, so both kinds are rendered.
        m_permissions->statuses = {{SystemPermission::screenRecording, PermissionStatus::granted},
                                   {SystemPermission::contacts, PermissionStatus::denied}};
        if (linearConnected) {
            // Both fields are needed for isConfigured to be true.
            m_linear->key = QStringLiteral("lin_api_key");
            m_linear->team = LinearTeam{QStringLiteral("team-1"), QStringLiteral("Platform"), QStringLiteral("PLT")};
        }

        auto presenter = makeSettingsPresenter();
        const std::map<QString, SettingsSection> sections{{QStringLiteral("general"), SettingsSection::general},
                                                          {QStringLiteral("integrations"), SettingsSection::integrations},
                                                          {QStringLiteral("subscription"), SettingsSection::usage},
                                                          {QStringLiteral("about"), SettingsSection::about}};
        // std::map::at throws for a name missing from the table, so each data row must use one of
        // these four names.
        presenter->presentSettings(sections.at(section), false);
        QPointer<QQuickWindow> window = presenter->settingsWindow();
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("Kavelo Settings"));
        QCOMPARE(window->size(), QSize(560, 540));
        QVERIFY(window->isVisible());
        // The QML property holds the row's own name, so the usage section is expected as
        // subscription.
        QCOMPARE(presenter->content()->property("selectedSection").toString(), section);
        // QPointers are taken now because the view models are deleted after the window closes, and
        // only a QPointer shows that.
        QList<QPointer<QObject>> viewModels;
        for (QObject *viewModel : presenter->viewModels())
            viewModels << viewModel;
        // One view model for each of the four factories.
        QCOMPARE(viewModels.size(), 4);
        // Let the device identifier and the usage arrive.
        QTest::qWait(100);
        saveRender(window, QStringLiteral("settings-%1%2").arg(section, linearConnected ? u"-linear" : u""), dark);

        window->close();
        // Closing clears the presenter's pointer immediately, though the objects go later.
        QVERIFY(!presenter->settingsWindow());
        QVERIFY(waitUntil([&] {
            return window.isNull() && std::all_of(viewModels.begin(), viewModels.end(), [](const auto &vm) { return vm.isNull(); });
        }));
    }

    // Tab through a section taller than its window: every control that takes the focus is scrolled
    // fully into sight, down to the last and back up to the first.
    void keyboardFocusScrollsIntoView()
    {
        auto presenter = makeSettingsPresenter();
        presenter->presentSettings(SettingsSection::about, false);
        QPointer<QQuickWindow> window = presenter->settingsWindow();
        QVERIFY(window);
        // A section taller than the window (a long connect form, a larger font) is the same as a
        // lower window here: the window's size is fixed, so the test lowers it.
        window->setMinimumSize(QSize(560, 260));
        // The content's height is set below along with the window's, so the scroll area is 260
        // high.
        window->setMaximumSize(QSize(560, 260));
        window->resize(560, 260);
        qobject_cast<QQuickItem *>(presenter->content())->setHeight(260);
        window->requestActivate();
        // Key clicks go to the active window, so it must be active before tabbing.
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *scroller = qobject_cast<QQuickItem *>(
            findItem(window->contentItem(), [](QQuickItem *item) { return item->inherits("QQuickFlickable"); }));
        QVERIFY(scroller);
        // Polled until layout makes the content taller than the scroller; without that no
        // scrolling would be needed and the walk below would prove nothing.
        QTRY_VERIFY(scroller->property("contentHeight").toReal() > scroller->height());

        qreal deepest = 0;
        int inSection = 0;
        for (int press = 0; press < 24; ++press) {
            // Twelve Tabs walk down, then twelve Backtabs walk back up, so both directions are
            // checked.
            QTest::keyClick(window, press < 12 ? Qt::Key_Tab : Qt::Key_Backtab);
            QQuickItem *focused = window->activeFocusItem();
            QVERIFY(focused);
            if (!scroller->isAncestorOf(focused))
                continue; // the section bar, above the scroll area
            ++inSection;
            // The focused item's rectangle in the scroller's coordinates; lying between 0 and the
            // scroller's height means it is fully in sight.
            const QRectF shown = focused->mapRectToItem(scroller, QRectF(0, 0, focused->width(), focused->height()));
            QVERIFY2(shown.top() >= 0 && shown.bottom() <= scroller->height(),
                     qPrintable(QStringLiteral("%1 at %2..%3 of %4").arg(QString::fromLatin1(focused->metaObject()->className()))
                                    .arg(shown.top()).arg(shown.bottom()).arg(scroller->height())));
            // The largest contentY seen shows the view scrolled at some point.
            deepest = std::max(deepest, scroller->property("contentY").toReal());
        }
        // At least six of the 24 focus moves must land inside the scroll area.
        QVERIFY(inSection >= 6);
        QVERIFY(deepest > 0); // it did have to scroll
        window->close();
    }

    // After Disconnect the connect view starts over: no key or teams left from the connection that
    // ended.
    void disconnectStartsTheConnectViewAfresh()
    {
        m_linear->key = QStringLiteral("lin_api_key");
        m_linear->team = LinearTeam{QStringLiteral("team-1"), QStringLiteral("Platform"), QStringLiteral("PLT")};
        auto presenter = makeSettingsPresenter();
        presenter->presentSettings(SettingsSection::integrations, false);
        QPointer<QQuickWindow> window = presenter->settingsWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The connect view is found by its viewModel property holding a LinearConnectViewModel,
        // not by name or item type.
        const auto connectView = [&] {
            return findItem(window->contentItem(), [](QQuickItem *item) {
                const QVariant viewModel = item->property("viewModel");
                return viewModel.isValid() && viewModel.value<QObject *>()
                    && viewModel.value<QObject *>()->inherits("kavelo::LinearConnectViewModel");
            });
        };
        QQuickItem *view = nullptr;
        QVERIFY(waitUntil([&] { return (view = connectView()) != nullptr; }));
        // Hidden while connected.
        QVERIFY(!view->isVisible());
        // What the connect view held when Linear was connected through it.
        QObject *before = view->property("viewModel").value<QObject *>();
        // Gives the old view model a key, so an empty key afterwards shows a new view model rather
        // than the old one reused.
        before->setProperty("apiKey", QStringLiteral("lin_api_key"));

        QQuickItem *disconnect = nullptr;
        QVERIFY(waitUntil([&] {
            disconnect = findItem(window->contentItem(), [](QQuickItem *item) {
                return item->isVisible() && item->property("text").toString() == QLatin1String("Disconnect")
                    && item->inherits("QQuickAbstractButton");
            });
            return disconnect != nullptr;
        }));
        // Clicked at the button's centre through the window, as a user would, rather than by
        // invoking the view model.
        QTest::mouseClick(window, Qt::LeftButton, {},
                          disconnect->mapToScene(QPointF(disconnect->width() / 2, disconnect->height() / 2)).toPoint());
        QVERIFY(waitUntil([&] { return (view = connectView()) && view->isVisible(); }));
        QObject *after = view->property("viewModel").value<QObject *>();
        // A different object, an empty key, no team being chosen and a cleared store: nothing left
        // from the ended connection.
        QVERIFY(after != before);
        QCOMPARE(after->property("apiKey").toString(), QString());
        QCOMPARE(after->property("isChoosingTeam").toBool(), false);
        QVERIFY(!m_linear->key);
        window->close();
    }

    // The recorder reads "Type new shortcut…" while recording, in Settings and onboarding alike,
    // and is 32 points high in either state.
    void shortcutRecorderWhileRecording_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {false, true}) {
            QTest::addRow("settings, %s", dark ? "dark" : "light") << QStringLiteral("settings") << dark;
            QTest::addRow("onboarding, %s", dark ? "dark" : "light") << QStringLiteral("onboarding") << dark;
        }
    }

    void shortcutRecorderWhileRecording()
    {
        QFETCH(QString, where);
        QFETCH(bool, dark);
        KaveloAppearance::instance()->setPinnedDark(dark);
        std::shared_ptr<SettingsPresentationService> settings;
        std::shared_ptr<OnboardingPresentationService> onboarding;
        QPointer<QQuickWindow> window;
        QPointer<QObject> viewModel;
        if (where == QLatin1String("settings")) {
            settings = makeSettingsPresenter();
            settings->presentSettings(SettingsSection::general, false);
            window = settings->settingsWindow();
            viewModel = settings->viewModels().constFirst();
        } else {
            openUserDefaults(preferencesPath())->setValue(QStringLiteral("onboarding-step"), QStringLiteral("shortcut"));
            onboarding = makeOnboardingPresenter();
            onboarding->presentOnboarding();
            window = onboarding->onboardingWindow();
            viewModel = onboarding->viewModel();
        }
        QVERIFY(window && viewModel);
        // Held in a std::function because the lambda calls itself recursively.
        std::function<QQuickItem *(QQuickItem *, const QString &)> findIn = [&](QQuickItem *item, const QString &name) -> QQuickItem * {
            if (item->objectName() == name)
                return item;
            for (QQuickItem *child : item->childItems()) {
                if (QQuickItem *found = findIn(child, name))
                    return found;
            }
            return nullptr;
        };
        auto find = [&](const QString &name) { return findIn(window->contentItem(), name); };
        QQuickItem *caps = find(QStringLiteral("shortcutKeyCaps"));
        QQuickItem *label = find(QStringLiteral("shortcutRecorderLabel"));
        QVERIFY(caps && label);
        QVERIFY(caps->isVisible());
        QVERIFY(!label->isVisible());
        // The item two levels above the caps must be 32 high while idle; the same check on the
        // label below covers the recording state.
        QCOMPARE(caps->parentItem()->parentItem()->height(), 32.0);

        // Starts recording; the property is polled because the change may arrive after the call
        // returns.
        QVERIFY(QMetaObject::invokeMethod(viewModel, "toggleShortcutRecording"));
        QTRY_VERIFY(viewModel->property("isRecordingShortcut").toBool());
        QVERIFY(label->isVisible());
        QVERIFY(!caps->isVisible());
        QCOMPARE(label->childItems().constFirst()->property("text").toString(), QStringLiteral("Type new shortcut\u2026"));
        QCOMPARE(label->parentItem()->parentItem()->height(), 32.0);
        QTest::qWait(30);
        saveRender(window, QStringLiteral("%1-shortcut-recording").arg(where), dark);

        // Toggling again stops recording and brings the key caps back.
        QVERIFY(QMetaObject::invokeMethod(viewModel, "toggleShortcutRecording"));
        QTRY_VERIFY(!viewModel->property("isRecordingShortcut").toBool());
        QVERIFY(caps->isVisible());
        window->close();
    }

    void settingsContentIsKeptOrReplaced()
    {
        auto presenter = makeSettingsPresenter();
        presenter->presentSettings(SettingsSection::general, false);
        QPointer<QQuickWindow> window = presenter->settingsWindow();
        QPointer<QQuickItem> content = presenter->content();
        QPointer<QObject> general = presenter->viewModels().constFirst();
        // The user picks another section, then "Settings" is chosen again in the menu.
        content->setProperty("selectedSection", QStringLiteral("integrations"));
        window->setPosition(60, 50);
        // Presenting the same section without the flag keeps the window, the content and the
        // section the user picked.
        presenter->presentSettings(SettingsSection::general, false);
        QCOMPARE(presenter->content(), content.data());
        QCOMPARE(content->property("selectedSection").toString(), QStringLiteral("integrations"));
        QCOMPARE(window->position(), QPoint(60, 50));

        // "About" rebuilds the content at About, with new view models.
        presenter->presentSettings(SettingsSection::about, true);
        QCOMPARE(presenter->settingsWindow(), window.data());
        // The old content and its view models are already gone here, unlike after a close.
        QVERIFY(content.isNull());
        QVERIFY(general.isNull());
        QCOMPARE(presenter->content()->property("selectedSection").toString(), QStringLiteral("about"));
        QCOMPARE(window->position(), QPoint(60, 50));

        window->close();
        QVERIFY(waitUntil([&] { return window.isNull(); }));
        // After a close the presenter makes a new window, which starts at the section asked for.
        presenter->presentSettings(SettingsSection::general, false);
        QVERIFY(presenter->settingsWindow());
        QCOMPARE(presenter->content()->property("selectedSection").toString(), QStringLiteral("general"));
        presenter->settingsWindow()->close();
    }

    void statusBarMenu_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addRow("dark") << true;
        QTest::addRow("light") << false;
    }

    void statusBarMenu()
    {
        QFETCH(bool, dark);
        KaveloAppearance::instance()->setPinnedDark(dark);
        auto settings = std::make_shared<RecordingSettingsPresenter>();
        auto updater = std::make_shared<CountingUpdater>();
        int quits = 0;
        // The quit callback only counts, so clicking Quit ends no process.
        StatusBarMenuWindow menu(std::make_unique<StatusBarMenuViewModel>(QStringLiteral("0.1.0"), settings, updater, [&] { ++quits; }));
        menu.popUp(QRect(300, 0, 24, 24));
        QVERIFY(menu.isOpen());
        auto *window = qobject_cast<QQuickWindow *>(menu.window());
        QVERIFY(window);
        // Opened under the anchor: the anchor's x, and its bottom edge 0 + 24 as y.
        QCOMPARE(window->position(), QPoint(300, 24));
        QTest::qWait(50);
        saveRender(window, QStringLiteral("statusbar-menu"), dark);
        QQuickItem *hovered = itemWithText(window->contentItem(), QStringLiteral("Check for Updates"));
        QVERIFY(hovered);
        // Moves the mouse 30 points into the item and polls hovered before rendering the hover
        // state.
        QTest::mouseMove(window, hovered->mapToScene(QPointF(30, hovered->height() / 2)).toPoint());
        QTRY_VERIFY(hovered->property("hovered").toBool());
        saveRender(window, QStringLiteral("statusbar-menu-hovered"), dark);

        // Each entry runs its command and closes the menu.
        const QList<std::pair<QString, std::function<bool()>>> entries{
            {QStringLiteral("Settings"), [&] { return settings->presentations.constLast() == std::pair{SettingsSection::general, false}; }},
            {QStringLiteral("About"), [&] { return settings->presentations.constLast() == std::pair{SettingsSection::about, true}; }},
            {QStringLiteral("Check for Updates"), [&] { return updater->checks == 1; }},
            {QStringLiteral("Quit Kavelo"), [&] { return quits == 1; }},
        };
        for (const auto &[title, ran] : entries) {
            // Each entry closes the menu, so it is reopened before each click.
            if (!menu.isOpen())
                menu.popUp(QRect(300, 0, 24, 24));
            QVERIFY(menu.isOpen());
            QQuickItem *button = itemWithText(window->contentItem(), title);
            QVERIFY2(button, qPrintable(title));
            QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
            // Each check reads the last thing recorded: Settings presents general with the flag
            // false, About presents about with it true.
            QVERIFY2(ran(), qPrintable(title));
            QVERIFY(!menu.isOpen());
        }

        // Esc closes it without running anything.
        menu.popUp(QRect(300, 0, 24, 24));
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!menu.isOpen());
        // Two presentations in all, from Settings and About; Escape added none.
        QCOMPARE(settings->presentations.size(), 2);
    }

    void statusBarMenuGoesAway_data()
    {
        QTest::addColumn<bool>("windowFirst");
        QTest::addRow("menu destroyed while open") << false;
        QTest::addRow("window destroyed under the menu") << true;
    }

    void statusBarMenuGoesAway()
    {
        // Tearing down an open menu sends its window events (hide, focus, leave) while it is being
        // destroyed; the menu must not read the window then (the sanitizer build checks it).
        QFETCH(bool, windowFirst);
        auto settings = std::make_shared<RecordingSettingsPresenter>();
        auto updater = std::make_shared<CountingUpdater>();
        auto menu = std::make_unique<StatusBarMenuWindow>(
            std::make_unique<StatusBarMenuViewModel>(QStringLiteral("0.1.0"), settings, updater, [] {}));
        menu->popUp(QRect(300, 0, 24, 24));
        QVERIFY(menu->isOpen());
        // Lets the events from opening be processed before teardown starts.
        QTest::qWait(20);
        if (windowFirst) {
            // Deleting the window directly leaves the menu without one, and the menu then reports
            // itself closed.
            delete menu->window();
            QVERIFY(!menu->window());
            QVERIFY(!menu->isOpen());
            QTest::qWait(20);
        }
        // The waits after each step let events posted during teardown be delivered while the test
        // still runs.
        menu.reset();
        QTest::qWait(20);
    }

    void statusBarMenuPosition_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QPoint>("expected");
        QTest::addRow("top bar") << QRect(600, 0, 24, 24) << QPoint(600, 24);
        // The anchor at y 776 on an 800-high screen leaves no room below, so the menu opens
        // upwards: 776 minus its height of 200 gives 576.
        QTest::addRow("bottom panel: opens upwards") << QRect(600, 776, 24, 24) << QPoint(600, 776 - 200);
        // At x 1260 a 220-wide menu would pass 1280, so x is held at 1280 - 220 = 1060.
        QTest::addRow("right edge: kept on screen") << QRect(1260, 0, 20, 24) << QPoint(1280 - 220, 24);
    }

    void statusBarMenuPosition()
    {
        QFETCH(QRect, anchor);
        QFETCH(QPoint, expected);
        // menuPosition is static, so placement is checked without opening a window.
        QCOMPARE(StatusBarMenuWindow::menuPosition(QSize(220, 200), anchor, QRect(0, 0, 1280, 800)), expected);
    }
};

// QTEST_MAIN creates the application object the windows need before it runs the test functions.
QTEST_MAIN(AppWindowsTest)
#include "tst_appwindows.moc"
