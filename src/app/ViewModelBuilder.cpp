/*
 * Wires the application's concrete services together. Each make call builds new objects, while a
 * few accessors cache one instance in a mutable member on their first call and return the same
 * shared_ptr afterwards. Factories call each other, so one request can create or reuse several
 * single instances: makeProcessingServices, for example, reaches floatingWindowPlacement,
 * screenGrabber, makeDeviceConnector and settingsPresenter. Presenters and dialogs get lambdas
 * that capture this instead of ready view models, so those models are built only when shown, and
 * the builder must outlive everything holding such a lambda. The lazy members have no locking, so
 * every call belongs on one thread.
 */
#include "app/ViewModelBuilder.h"

#include "capture/GlobalHotKeyFacility.h"
#include "capture/GlobalKeyboardShortcutListeningService.h"
#include "capture/ScreenshotCapturingAreaPickerService.h"
#include "capture/ScreenshotCapturingService.h"
#include "ai/CoreImageBlurringService.h"
#include "ai/OpenAICalendarEventExtractionService.h"
#include "ai/OpenAIContactExtractionService.h"
#include "ai/OpenAIIssueExtractionService.h"
#include "ai/OpenAIScreenshotAssistanceService.h"
#include "ai/OpenAISensitiveRegionDetectionService.h"
#include "ai/OpenAISmartActionSelectionService.h"
#include "ai/SmartActionExecutionService.h"
#include "ai/SystemPrompts.h"
#include "ai/parseFlexibleDate.h"
#include "api/BackendBaseURL.h"
#include "app/AppUpdatingService.h"
#include "app/DockIconManagementService.h"
#include "app/StoredItemNames.h"
#include "app/launcherCommand.h"
#include "api/DeviceConnectionService.h"
#include "core/ApplicationInfo.h"
#include "integrations/CalendarEventSavingService.h"
#include "integrations/ClipboardCopyingService.h"
#include "integrations/ContactSavingService.h"
#include "integrations/PermissionsCheckingService.h"
#include "integrations/QtSaveFileDialog.h"
#include "integrations/ScreenshotSavingService.h"
#include "integrations/TextSavingService.h"
#include "integrations/ClipboardCopyingService.h"
#include "api/UsageFetchingService.h"
#include "capture/ShortcutRecordingService.h"
#include "integrations/KeychainStorageService.h"
#include "integrations/LoginItemManagementService.h"
#include "integrations/LinearConnectionService.h"
#include "integrations/LinearConfigurationStorageService.h"
#include "integrations/SettingsStorageService.h"
#include "ui/OnboardingPresentationService.h"
#include "platform/capture/CapturePlatformLoader.h"
#include "platform/vision/TesseractTextEngine.h"
#include "platform/windowing/LayerShellWindowPlacement.h"
#include "platform/windowing/ToplevelWindowPlacement.h"
#include "platform/xdg/FreedesktopNotifier.h"
#include "platform/xdg/SettingsPortalColorScheme.h"
#include "ui/SettingsPresentationService.h"
#include "ui/UpdaterWindow.h"
#include "vision/VisionQRCodeDecodingService.h"
#include "vision/VisionTextRecognitionService.h"

#include <QCoreApplication>
#include <QLocale>

namespace kavelo {

namespace {

// The chat models the backend is asked for: a quick one for answers and suggestions, a stronger
// one where a structured record is extracted from the screenshot.
constexpr QLatin1String answeringModel("gpt-4o-mini");
constexpr QLatin1String extractingModel("gpt-4o");

// Suggestions: at most this many actions, each with a finding of at most this many characters.
constexpr int maximumSuggestedActions = 3;
constexpr int maximumSuggestionContextLength = 40;

// Redaction paints the detected regions in this near-black, softened by this blur radius.
constexpr float redactionGray = 0.1f;
constexpr double redactionBlurRadius = 4.0;

// The copied badge shows this long (seconds); the panel hides itself after this long unused.
constexpr double completedBadgeDisplayDuration = 1.5;
constexpr double processingViewAutoHidingDelay = 7.0;

} // namespace

ViewModelBuilder::ViewModelBuilder() = default;

// The single instances go while the application object still exists (their windows with them).
ViewModelBuilder::~ViewModelBuilder() = default;

std::shared_ptr<SettingsPresenter> ViewModelBuilder::settingsPresenter() const
{
    // The factories capture this, so the presenter calls back into this builder each time it
    // builds a section; made once, it shares the single dockIconManager().
    if (!m_settingsPresenter)
        m_settingsPresenter = std::make_shared<SettingsPresentationService>(
            SettingsPresentationService::SectionViewModelFactories{
                .makeGeneral = [this] { return makeGeneralSettingsViewModel(); },
                .makeIntegrations = [this] { return makeIntegrationsSettingsViewModel(); },
                .makeUsage = [this] { return makeUsageSettingsViewModel(); },
                .makeAbout = [this] { return makeAboutSettingsViewModel(); },
            },
            dockIconManager());
    return m_settingsPresenter;
}

std::shared_ptr<OnboardingPresenter> ViewModelBuilder::onboardingPresenter() const
{
    // Onboarding view models are built by the presenter through the captured lambda, not here; the
    // presenter shares the one dock icon manager with settings and the updater.
    if (!m_onboardingPresenter)
        m_onboardingPresenter = std::make_shared<OnboardingPresentationService>(
            [this] { return makeOnboardingViewModel(); }, dockIconManager());
    return m_onboardingPresenter;
}

std::shared_ptr<SettingsStore> ViewModelBuilder::makeSettingsStore() const
{
    return std::make_shared<SettingsStorageService>();
}

std::shared_ptr<KeychainStore> ViewModelBuilder::makeKeychainStore() const
{
    // Each call makes a new store, every one keyed by the same applicationIdentifier().
    return std::make_shared<KeychainStorageService>(applicationIdentifier());
}

std::shared_ptr<LinearConfigurationStore> ViewModelBuilder::makeLinearConfigurationStore() const
{
    // The API key goes to the keyring through a fresh keychain store, the team to settings; the
    // names come from StoredItemNames, which reset also uses.
    return std::make_shared<LinearConfigurationStorageService>(StoredItemNames::linearApiKey(),
                                                               StoredItemNames::linearDefaultTeam(), makeKeychainStore());
}

std::shared_ptr<ScreenGrabber> ViewModelBuilder::screenGrabber() const
{
    // loadScreenGrabber picks the platform backend once; every area picker, capturer and
    // permissions checker then shares it.
    if (!m_screenGrabber)
        m_screenGrabber = loadScreenGrabber();
    return m_screenGrabber;
}

std::shared_ptr<GlobalHotKeyFacility> ViewModelBuilder::hotKeyFacility() const
{
    // The shortcut listener and every shortcut recorder receive this same facility.
    if (!m_hotKeyFacility)
        m_hotKeyFacility = std::make_shared<GlobalHotKeyFacility>(loadHotKeyGrabber());
    return m_hotKeyFacility;
}

std::shared_ptr<ScreenshotAreaPicker> ViewModelBuilder::makeScreenshotAreaPicker() const
{
    return std::make_shared<ScreenshotCapturingAreaPickerService>(screenGrabber());
}

std::shared_ptr<ScreenshotCapturer> ViewModelBuilder::makeScreenshotCapturer() const
{
    return std::make_shared<ScreenshotCapturingService>(screenGrabber());
}

std::shared_ptr<GlobalKeyboardShortcutListener> ViewModelBuilder::makeGlobalKeyboardShortcutListener() const
{
    // Listens only for the capture shortcut, named by captureScreenshotName().
    return std::make_shared<GlobalKeyboardShortcutListeningService>(
        QStringList{GlobalHotKeyFacility::captureScreenshotName()}, hotKeyFacility());
}

std::shared_ptr<FloatingWindowPlacement> ViewModelBuilder::floatingWindowPlacement() const
{
    if (!m_floatingWindowPlacement) {
        // create() returns null when the compositor offers no layer-shell, which selects ordinary
        // toplevel windows; the choice is made once and kept for the process.
        if (std::shared_ptr<FloatingWindowPlacement> layers = LayerShellWindowPlacement::create())
            m_floatingWindowPlacement = std::move(layers);
        else
            m_floatingWindowPlacement = std::make_shared<ToplevelWindowPlacement>();
    }
    return m_floatingWindowPlacement;
}

std::shared_ptr<PermissionsChecker> ViewModelBuilder::makePermissionsChecker() const
{
    const std::shared_ptr<ScreenGrabber> grabber = screenGrabber();
    // Both lambdas hold the grabber by value, so the checker keeps it alive by itself and asks it
    // at call time, not now.
    return std::make_shared<PermissionsCheckingService>([grabber] { return grabber->mayCaptureWithoutPrompt(); },
                                                        [grabber] { return grabber->requestPermission(); });
}

std::shared_ptr<ClipboardCopier> ViewModelBuilder::makeClipboardCopier() const
{
    return std::make_shared<ClipboardCopyingService>();
}

std::shared_ptr<TextRecognizer> ViewModelBuilder::makeTextRecognizer() const
{
    // Every recognizer shares the engine from TesseractTextEngine::processWide(), so only this
    // configuration is per instance.
    TextRecognitionConfiguration configuration;
    configuration.recognitionLevel = TextRecognitionConfiguration::RecognitionLevel::accurate;
    // The user's languages with an installed model, and English.
    configuration.recognitionLanguages = TesseractTextEngine::recognitionLanguagesFor(QLocale::system().uiLanguages());
    configuration.usesLanguageCorrection = true;
    configuration.minimumTextHeight = std::nullopt;
    return std::make_shared<VisionTextRecognitionService>(configuration, TesseractTextEngine::processWide());
}

std::shared_ptr<QRCodeDecoder> ViewModelBuilder::makeQRCodeDecoder() const
{
    return std::make_shared<VisionQRCodeDecodingService>();
}

std::shared_ptr<DeviceConnector> ViewModelBuilder::makeDeviceConnector() const
{
    // Despite the make prefix, the first call fixes the connector and later calls, including those
    // inside makeBackendClient and makeUsageFetcher, reuse it.
    if (!m_deviceConnector)
        m_deviceConnector = std::make_shared<DeviceConnectionService>(StoredItemNames::deviceToken(), makeKeychainStore(),
                                                                      kaveloBackendBaseURL());
    return m_deviceConnector;
}

std::shared_ptr<KaveloAPIClient> ViewModelBuilder::makeBackendClient() const
{
    // A new client on each call, but every one over the single device connector, so all AI
    // services send the same device token.
    return std::make_shared<KaveloAPIClient>(makeDeviceConnector(), kaveloBackendBaseURL());
}

ProcessingServices ViewModelBuilder::makeProcessingServices() const
{
    const auto clipboardCopier = std::make_shared<ClipboardCopyingService>();
    // One save dialog, placed like the floating panels, serves both the screenshot saver and the
    // text saver.
    const auto saveDialog = std::make_shared<QtSaveFileDialog>(floatingWindowPlacement());
    auto screenshotSaver = std::make_shared<ScreenshotSavingService>(saveDialog);
    auto textSaver = std::make_shared<TextSavingService>(saveDialog);
    auto screenshotAssistant = std::make_shared<OpenAIScreenshotAssistanceService>(
        screenshotAssistancePrompt(), answeringModel, makeBackendClient());
    auto smartActionSelector = std::make_shared<OpenAISmartActionSelectionService>(
        smartActionSelectionPrompt(), maximumSuggestedActions, maximumSuggestionContextLength, answeringModel, makeBackendClient());
    auto qrCodeDecoder = makeQRCodeDecoder();
    auto sensitiveRegionDetector = std::make_shared<OpenAISensitiveRegionDetectionService>(
        sensitiveRegionDetectionPrompt(), extractingModel, makeBackendClient());
    // Redaction colour: redactionGray on all three channels, so 0.1 gives a grey of about 26 out
    // of 255 per channel; the blur radius of 4.0 is passed unchanged.
    auto imageBlurrer = std::make_shared<CoreImageBlurringService>(
        QColor::fromRgbF(redactionGray, redactionGray, redactionGray), redactionBlurRadius);
    auto contactExtractor = std::make_shared<OpenAIContactExtractionService>(contactExtractionPrompt(), extractingModel,
                                                                             makeBackendClient());
    // Made once here, so the contact saver and the calendar saver share one checker and, through
    // it, the process's screen grabber.
    const auto permissionsChecker = makePermissionsChecker();
    auto contactSaver = std::make_shared<ContactSavingService>(permissionsChecker);
    auto calendarEventExtractor = std::make_shared<OpenAICalendarEventExtractionService>(
        calendarEventExtractionPrompt(), extractingModel, makeBackendClient(), &parseFlexibleDate);
    auto calendarEventSaver = std::make_shared<CalendarEventSavingService>(permissionsChecker);
    auto issueExtractor = std::make_shared<OpenAIIssueExtractionService>(issueExtractionPrompt(), extractingModel,
                                                                         makeBackendClient());
    auto settingsStore = makeSettingsStore();
    auto textRecognizer = makeTextRecognizer();
    // The executor receives the QR decoder, detector, blurrer and extractors built above, plus its
    // own backend client, and runs with extractingModel under the clipboard and markdown output
    // rules.
    auto smartActionExecutor = std::make_shared<SmartActionExecutionService>(
        clipboardResultOutputRules(), markdownResultOutputRules(), extractingModel, qrCodeDecoder,
        sensitiveRegionDetector, imageBlurrer, contactExtractor, calendarEventExtractor, issueExtractor,
        makeBackendClient());

    // settingsPresenter() is the only shared instance here; makeLinearIssueResultViewModel stays
    // unset, so the command line and the idle panel get no issue dialog factory.
    return ProcessingServices{
        .clipboardCopier = clipboardCopier,
        .screenshotSaver = std::move(screenshotSaver),
        .textSaver = std::move(textSaver),
        .screenshotAssistant = std::move(screenshotAssistant),
        .smartActionSelector = std::move(smartActionSelector),
        .smartActionExecutor = std::move(smartActionExecutor),
        .contactSaver = std::move(contactSaver),
        .calendarEventSaver = std::move(calendarEventSaver),
        .settingsStore = std::move(settingsStore),
        .textRecognizer = std::move(textRecognizer),
        .settingsPresenter = settingsPresenter(),
    };
}

std::shared_ptr<ScreenshotProcessingViewModel>
ViewModelBuilder::makeScreenshotProcessingViewModel(const ScreenshotProcessingContext &context,
                                                    std::weak_ptr<SurfacePresenter> surfacePresenter) const
{
    ProcessingServices services = makeProcessingServices();
    // Captures this, so the view model must not call it after the builder is gone.
    services.makeLinearIssueResultViewModel = [this](const ExtractedIssue &issue, const QImage &screenshot) {
        return makeLinearIssueResultViewModel(issue, screenshot);
    };
    return ScreenshotProcessingViewModel::create(context, std::move(services), std::move(surfacePresenter),
                                                 completedBadgeDisplayDuration, processingViewAutoHidingDelay);
}

SurfacePresentationService::PanelContentFactory ViewModelBuilder::processingPanelContentFactory() const
{
    // The presenter calls this for each new panel and gets the view model upcast to
    // shared_ptr<QObject>; the lambda captures this.
    return [this](const ScreenshotProcessingContext &context, std::weak_ptr<SurfacePresenter> presenter) {
        return std::shared_ptr<QObject>(makeScreenshotProcessingViewModel(context, std::move(presenter)));
    };
}

void ViewModelBuilder::prepareTextRecognition() const
{
    // The recognizer may go at once; the engine it loads into is the process's.
    makeTextRecognizer()->prepare();
}

void ViewModelBuilder::releaseTextRecognition(std::function<void()> done) const
{
    // Using the application object as context is what puts done on the main thread; if that object
    // is destroyed first, the continuation is cancelled and done never runs.
    TesseractTextEngine::processWide()->releaseModel().then(QCoreApplication::instance(), std::move(done));
}

std::shared_ptr<QObject> ViewModelBuilder::makeIdleProcessingPanelContent() const
{
    // A full service set like a real capture's, without the Linear issue factory, since the idle
    // model starts nothing.
    return ScreenshotProcessingViewModel::createIdle(makeProcessingServices());
}

std::unique_ptr<LinearConnectViewModel> ViewModelBuilder::makeLinearConnectViewModel() const
{
    // A fresh configuration store and Linear client per dialog, so two open dialogs share only the
    // keyring and settings underneath.
    return std::make_unique<LinearConnectViewModel>(makeLinearConfigurationStore(), std::make_shared<LinearConnectionService>());
}

std::unique_ptr<LinearIssueResultViewModel> ViewModelBuilder::makeLinearIssueResultViewModel(const ExtractedIssue &issue,
                                                                                             const QImage &screenshot) const
{
    // The trailing lambda lets the result view model open a connect dialog on demand, built
    // through this builder.
    return std::make_unique<LinearIssueResultViewModel>(issue, screenshot, makeLinearConfigurationStore(),
                                                        std::make_shared<LinearConnectionService>(),
                                                        [this] { return makeLinearConnectViewModel(); });
}

std::shared_ptr<UsageFetcher> ViewModelBuilder::makeUsageFetcher() const
{
    return std::make_shared<UsageFetchingService>(makeDeviceConnector(), kaveloBackendBaseURL());
}

std::unique_ptr<UsageSettingsViewModel> ViewModelBuilder::makeUsageSettingsViewModel() const
{
    return std::make_unique<UsageSettingsViewModel>(makeUsageFetcher());
}

std::shared_ptr<DockIconManager> ViewModelBuilder::dockIconManager() const
{
    // One instance shared by both presenters and the updater.
    if (!m_dockIconManager)
        m_dockIconManager = std::make_shared<DockIconManagementService>();
    return m_dockIconManager;
}

std::shared_ptr<AppUpdater> ViewModelBuilder::appUpdater() const
{
    if (!m_appUpdater) {
        // The environment may name another feed (a local one while testing); it must still be
        // https or on this machine.
        auto service = std::make_shared<AppUpdatingService>(
            dockIconManager(), qEnvironmentVariable("KAVELO_UPDATE_FEED_URL", QStringLiteral(KAVELO_UPDATE_FEED_URL)),
            applicationVersionString());
        // The window lives with the updater it shows.
        new UpdaterWindow(service.get(), service.get());
        // Scheduled checks begin on the first appUpdater() call, which the tray menu view model
        // and the About section both make.
        service->start();
        m_appUpdater = std::move(service);
    }
    return m_appUpdater;
}

std::shared_ptr<LoginItemManager> ViewModelBuilder::makeLoginItemManager() const
{
    // At login the desktop starts the launcher, as users do, not kavelo-app itself.
    return std::make_shared<LoginItemManagementService>(launcherCommand(QCoreApplication::applicationDirPath()));
}

std::shared_ptr<ColorSchemePreference> ViewModelBuilder::makeColorSchemePreference() const
{
    return std::make_shared<SettingsPortalColorScheme>();
}

std::shared_ptr<DesktopNotifier> ViewModelBuilder::desktopNotifier() const
{
    if (!m_desktopNotifier)
        m_desktopNotifier = std::make_shared<FreedesktopNotifier>(QStringLiteral("Kavelo"), applicationIdentifier());
    return m_desktopNotifier;
}

std::unique_ptr<StatusBarMenuViewModel> ViewModelBuilder::makeStatusBarMenuViewModel() const
{
    // Asking for the tray menu model creates the updater on first use, and with it the updater
    // window and its scheduled checks.
    return std::make_unique<StatusBarMenuViewModel>(applicationVersionString(), settingsPresenter(), appUpdater());
}

std::unique_ptr<OnboardingViewModel> ViewModelBuilder::makeOnboardingViewModel() const
{
    // onboardingPresenter() returns the same presenter whose factory lambda builds this view
    // model.
    return std::make_unique<OnboardingViewModel>(makeSettingsStore(), makePermissionsChecker(),
                                                 std::make_shared<ShortcutRecordingService>(hotKeyFacility()), hotKeyFacility(),
                                                 makeLoginItemManager(), onboardingPresenter());
}

std::unique_ptr<GeneralSettingsViewModel> ViewModelBuilder::makeGeneralSettingsViewModel() const
{
    // Gets its own ShortcutRecordingService, separate from onboarding's, over the shared hot key
    // facility.
    return std::make_unique<GeneralSettingsViewModel>(makeSettingsStore(), makeLoginItemManager(),
                                                      std::make_shared<ShortcutRecordingService>(hotKeyFacility()),
                                                      hotKeyFacility());
}

std::unique_ptr<IntegrationsSettingsViewModel> ViewModelBuilder::makeIntegrationsSettingsViewModel() const
{
    // Like the Linear result dialog, it receives a lambda that builds connect dialogs later
    // instead of one built now.
    return std::make_unique<IntegrationsSettingsViewModel>(makePermissionsChecker(), makeLinearConfigurationStore(),
                                                           [this] { return makeLinearConnectViewModel(); });
}

std::unique_ptr<AboutSettingsViewModel> ViewModelBuilder::makeAboutSettingsViewModel() const
{
    // Calls appUpdater(), so opening the About section starts update checks if nothing has before.
    return std::make_unique<AboutSettingsViewModel>(applicationVersionString(), appUpdater(), makeDeviceConnector(),
                                                    makeClipboardCopier());
}

} // namespace kavelo
