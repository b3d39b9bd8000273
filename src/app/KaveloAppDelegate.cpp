#include "app/KaveloAppDelegate.h"

#include "app/AppLog.h"
#include "app/IdleMemoryTrimmer.h"
#include "app/StatusBarItem.h"
#include "app/ViewModelBuilder.h"
#include "capture/GlobalHotKeyFacility.h"
#include "core/AppNotifications.h"
#include "core/ApplicationInfo.h"
#include "core/ConsoleLog.h"
#include "ui/KaveloAppearance.h"
#include "ui/StatusBarMenuWindow.h"
#include "ui/SurfacePresentationService.h"

#include <QApplication>
#include <QTimer>

#include <chrono>

namespace kavelo {

KaveloAppDelegate::KaveloAppDelegate(const ViewModelBuilder &builder, QObject *parent)
    : QObject(parent)
    , m_builder(builder)
    , m_settingsPresenter(builder.settingsPresenter())
    , m_onboardingPresenter(builder.onboardingPresenter())
    , m_settingsStore(builder.makeSettingsStore())
    , m_appUpdater(builder.appUpdater()) // creating it starts the scheduled checks
{
}

KaveloAppDelegate::~KaveloAppDelegate() = default;

void KaveloAppDelegate::applicationDidFinishLaunching()
{
    // Light or dark as the desktop prefers, known before the first window opens where the portal
    // answers at once; it never holds up the launch.
    KaveloAppearance::instance()->followDesktopPreference(m_builder.makeColorSchemePreference());

    // No crash reporter on this platform, and no Dock: the application starts as a tray item.
    m_statusBarItem = std::make_unique<StatusBarItem>(
        applicationVersionString(),
        StatusBarItem::Actions{
            .capture = [this] { if (m_screenshotCapturingHandler) m_screenshotCapturingHandler->handleCaptureShortcut(QStringLiteral("captureScreenshot")); },
            .openSettings = [this] { m_settingsPresenter->presentSettings(SettingsSection::general, false); },
            .checkForUpdates = [this] { m_appUpdater->checkForUpdates(); },
            .openAbout = [this] { m_settingsPresenter->presentSettings(SettingsSection::about, true); },
            .quit = [] { QApplication::quit(); },
        },
        std::make_unique<StatusBarMenuWindow>(m_builder.makeStatusBarMenuViewModel()));
    if (!m_statusBarItem->show()) {
        const QString advice = QStringLiteral("run \"kavelo capture\" or \"kavelo settings\" to reach Kavelo.");
        logLine(lcApp, QStringLiteral("No system tray is available: ") + advice);
        m_builder.desktopNotifier()->notify(
            tr("Kavelo is running without a tray icon"),
            tr("This desktop shows no tray: run \"kavelo capture\" or \"kavelo settings\" to reach Kavelo."));
        // A tray host that starts later (a panel or bar launched after Kavelo) gets the icon then.
        m_statusBarItem->showWhenTrayAppears();
    }

    buildCaptureCoordinator();

    if (!m_settingsStore->isOnboardingCompleted())
        m_onboardingPresenter->presentOnboarding();

    // What a capture leaves in the allocator goes back once things are quiet: after the panel has
    // usually closed by itself, and again once the text engine is surely done.
    using namespace std::chrono_literals;
    m_memoryTrimmer = new IdleMemoryTrimmer({12s, 45s}, this);
    connect(&AppNotifications::instance(), &AppNotifications::screenshotCaptured, m_memoryTrimmer,
            &IdleMemoryTrimmer::noteActivity);
    // And as soon as the user is done with a capture: once its panel has let it go and the view
    // model and views it leaves behind are deleted (on the next turns of the event loop).
    if (const auto presenter = m_surfacePresenter.lock()) {
        presenter->setOnCaptureReleased([] {
            QTimer::singleShot(1s, QApplication::instance(), [] { IdleMemoryTrimmer::trimNow(); });
        });
    }
    // The text model is let go once captures have stopped for a while, and loaded again when the
    // next capture starts (see buildCaptureCoordinator).
    m_textRecognitionRelease.setSingleShot(true);
    m_textRecognitionRelease.setInterval(12s);
    connect(&m_textRecognitionRelease, &QTimer::timeout, this, [this] {
        m_builder.releaseTextRecognition([] { IdleMemoryTrimmer::trimNow(); });
    });
    connect(&AppNotifications::instance(), &AppNotifications::screenshotCaptured, &m_textRecognitionRelease,
            qOverload<>(&QTimer::start));
    // Start-up work is done a moment after launch, out of the way of the tray and onboarding.
    QTimer::singleShot(1s, this, [this] { warmUpForTheFirstCapture(); });
}

void KaveloAppDelegate::warmUpForTheFirstCapture()
{
    // The panel's window and views, drawn once unseen: the first panel opens as fast as any. The
    // text model is not loaded here: it would hold tens of megabytes all day for a capture that
    // loads it in less time than the user takes to select.
    if (const auto presenter = m_surfacePresenter.lock())
        presenter->prepareProcessingPanel(m_builder.makeIdleProcessingPanelContent());
    // Start-up's own garbage (the QML compilation, the tray) goes back as well.
    m_memoryTrimmer->noteActivity();
}

void KaveloAppDelegate::buildCaptureCoordinator()
{
    const ViewModelBuilder &builder = m_builder;
    auto surfacePresenter = std::make_shared<SurfacePresentationService>(
        builder.processingPanelContentFactory(), 0.6, SurfacePresentationService::PanelHosting::windows,
        builder.floatingWindowPlacement());
    m_surfacePresenter = surfacePresenter;
    // A shortcut that cannot be registered is told on the desktop as well: at login nothing else
    // would show it.
    QObject::connect(builder.hotKeyFacility().get(), &GlobalHotKeyFacility::grabFailed, this,
                     [this](const QString &, const QString &line) {
                         m_builder.desktopNotifier()->notify(
                             tr("The capture shortcut is unavailable"), line);
                     });
    // Nothing to activate on this platform (windows raise themselves); a capture that starts readies
    // the text model instead, on its own thread, while the user selects the area.
    auto readyForCapture = [this] {
        m_textRecognitionRelease.stop();
        m_builder.prepareTextRecognition();
    };
    m_screenshotCapturingHandler = ScreenshotCapturingHandler::make(
        builder.makeScreenshotAreaPicker(), builder.makeScreenshotCapturer(), std::move(surfacePresenter),
        builder.makeGlobalKeyboardShortcutListener(), std::move(readyForCapture), builder.desktopNotifier());
}

void KaveloAppDelegate::handleCommand(const QJsonObject &command, QJsonObject &reply)
{
    const QString name = command.value(QStringLiteral("command")).toString();
    if (name == QLatin1String("capture")) {
        if (m_screenshotCapturingHandler)
            m_screenshotCapturingHandler->handleCaptureShortcut(QStringLiteral("captureScreenshot"));
    } else if (name == QLatin1String("copy")) {
        // A `kavelo run` that copied a result: this long-lived process keeps the clipboard content
        // available after the short-lived command has exited.
        const QJsonValue text = command.value(QStringLiteral("text"));
        if (!text.isString()) {
            reply = QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("copy needs a text")}};
            return;
        }
        m_builder.makeClipboardCopier()->copyTextToClipboard(text.toString());
    } else if (name == QLatin1String("settings") || name == QLatin1String("activate")) {
        // `kavelo` started again while it runs: where no tray icon shows (or the user cannot find
        // it) the settings window is the way back into the application.
        m_settingsPresenter->presentSettings(SettingsSection::general, false);
    } else {
        reply = QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("unknown command \"%1\"").arg(name)}};
    }
}

} // namespace kavelo
