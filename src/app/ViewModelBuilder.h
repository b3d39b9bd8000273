#pragma once

#include "capture/GlobalKeyboardShortcutListener.h"
#include "capture/ScreenshotAreaPicker.h"
#include "capture/ScreenshotCapturer.h"
#include "integrations/ClipboardCopier.h"
#include "api/DeviceConnector.h"
#include "api/KaveloAPIClient.h"
#include "api/UsageFetcher.h"
#include "ui/StatusBarMenuViewModel.h"
#include "core/AppUpdater.h"
#include "core/ColorSchemePreference.h"
#include "core/DesktopNotifier.h"
#include "core/DockIconManager.h"
#include "core/ScreenshotProcessingContext.h"
#include "core/KeychainStore.h"
#include "integrations/LoginItemManager.h"
#include "integrations/PermissionsChecker.h"
#include "integrations/LinearConfigurationStore.h"
#include "integrations/SettingsStore.h"
#include "processing/LinearConnectViewModel.h"
#include "processing/LinearIssueResultViewModel.h"
#include "processing/ProcessingServices.h"
#include "processing/ScreenshotProcessingViewModel.h"
#include "ui/SurfacePresentationService.h"
#include "core/SurfacePresenter.h"
#include "core/OnboardingPresenter.h"
#include "core/SettingsPresenter.h"
#include "ui/settings/UsageSettingsViewModel.h"
#include "ui/onboarding/OnboardingViewModel.h"
#include "ui/settings/AboutSettingsViewModel.h"
#include "ui/settings/GeneralSettingsViewModel.h"
#include "ui/settings/IntegrationsSettingsViewModel.h"
#include "vision/QRCodeDecoder.h"
#include "vision/TextRecognizer.h"

#include <functional>
#include <memory>

namespace kavelo {

class FloatingWindowPlacement;
class GlobalHotKeyFacility;
class ScreenGrabber;

// The composition root: the one place that chooses concrete classes. Every factory returns new
// instances except the process's single ones (presenters, updater, screen grabber, hot key
// facility, window placement, device connector, notifier), which it makes on first use and owns.
// One per process, made after the application object and destroyed before it (KaveloApp::run,
// CommandLine::run); it is handed to whoever needs it, never looked up. Main thread only.
class ViewModelBuilder
{
public:
    ViewModelBuilder();
    ~ViewModelBuilder();
    ViewModelBuilder(const ViewModelBuilder &) = delete;
    ViewModelBuilder &operator=(const ViewModelBuilder &) = delete;

    // Shared single instances.
    std::shared_ptr<SettingsPresenter> settingsPresenter() const;
    std::shared_ptr<OnboardingPresenter> onboardingPresenter() const;

    // Recurring sub-assemblies, built afresh for every owner; they meet only in the stores.
    std::shared_ptr<SettingsStore> makeSettingsStore() const;
    std::shared_ptr<KeychainStore> makeKeychainStore() const;
    std::shared_ptr<LinearConfigurationStore> makeLinearConfigurationStore() const;
    // The backend's device token lives in one keychain item; the process shares one connector, so
    // that the token is read from the keychain once and kept in memory (a locked keyring asks once).
    std::shared_ptr<DeviceConnector> makeDeviceConnector() const;
    // Each AI service owns one, all over the shared device connector.
    std::shared_ptr<KaveloAPIClient> makeBackendClient() const;
    // The usage meter over the shared device connector.
    std::shared_ptr<UsageFetcher> makeUsageFetcher() const;
    std::unique_ptr<UsageSettingsViewModel> makeUsageSettingsViewModel() const;

    // Onboarding and the settings sections.
    std::unique_ptr<OnboardingViewModel> makeOnboardingViewModel() const;
    std::unique_ptr<GeneralSettingsViewModel> makeGeneralSettingsViewModel() const;
    std::unique_ptr<IntegrationsSettingsViewModel> makeIntegrationsSettingsViewModel() const;
    std::unique_ptr<AboutSettingsViewModel> makeAboutSettingsViewModel() const;

    // The capture road. The screen grabber and the hot key facility are one per process (the
    // recorder suspends the grab the listener made); they need the GUI application to exist.
    std::shared_ptr<ScreenGrabber> screenGrabber() const;
    std::shared_ptr<GlobalHotKeyFacility> hotKeyFacility() const;
    std::shared_ptr<ScreenshotAreaPicker> makeScreenshotAreaPicker() const;
    std::shared_ptr<ScreenshotCapturer> makeScreenshotCapturer() const;
    std::shared_ptr<GlobalKeyboardShortcutListener> makeGlobalKeyboardShortcutListener() const;
    // How the processing panel and the image preview reach their place: layer-shell surfaces where
    // the Wayland compositor offers them (sway and other wlroots desktops, KDE Plasma), otherwise
    // ordinary windows (placed exactly on X11; by the compositor on GNOME). Needs the GUI
    // application; one for the process.
    std::shared_ptr<FloatingWindowPlacement> floatingWindowPlacement() const;

    std::shared_ptr<ClipboardCopier> makeClipboardCopier() const;
    std::shared_ptr<LoginItemManager> makeLoginItemManager() const;
    std::shared_ptr<PermissionsChecker> makePermissionsChecker() const;

    // On-device vision, configured as every capture uses it (also by the command line).
    std::shared_ptr<TextRecognizer> makeTextRecognizer() const;
    std::shared_ptr<QRCodeDecoder> makeQRCodeDecoder() const;

    // The services of one capture's processing, all new except the shared settings presenter; the
    // permissions checker is shared by the contact and calendar savers. The executor touches no
    // clipboard: the view model (or the `run` command) copies what it returns. The command line
    // builds its AI services here too.
    ProcessingServices makeProcessingServices() const;
    // The processing panel's view model over a fresh set of services, its start-up already running.
    // Holds the presenter weakly: the presenter owns the panel that owns the view model.
    std::shared_ptr<ScreenshotProcessingViewModel>
    makeScreenshotProcessingViewModel(const ScreenshotProcessingContext &context,
                                      std::weak_ptr<SurfacePresenter> surfacePresenter) const;
    // What the surface presenter calls to fill a new processing panel.
    SurfacePresentationService::PanelContentFactory processingPanelContentFactory() const;
    // Loads the text recognition model now, off the main thread, unless it is loaded already: a
    // capture that starts asks for it while the user is still selecting.
    void prepareTextRecognition() const;
    // Lets the text recognition model go once no recognition needs it any more; `done` runs on
    // the main thread after that.
    void releaseTextRecognition(std::function<void()> done) const;
    // The content the processing panel is drawn over once while the application is idle: a view
    // model of no capture that starts nothing.
    std::shared_ptr<QObject> makeIdleProcessingPanelContent() const;

    // The Linear dialogs: each over its own configuration store and Linear client.
    std::unique_ptr<LinearConnectViewModel> makeLinearConnectViewModel() const;
    std::unique_ptr<LinearIssueResultViewModel> makeLinearIssueResultViewModel(const ExtractedIssue &issue,
                                                                               const QImage &screenshot) const;

    // The taskbar policy and the updater: one each for the process. The updater's scheduled checks
    // start when it is first asked for; it reads the release feed chosen at build time.
    std::shared_ptr<DockIconManager> dockIconManager() const;
    std::shared_ptr<AppUpdater> appUpdater() const;
    // The desktop's light/dark preference that the design system follows.
    std::shared_ptr<ColorSchemePreference> makeColorSchemePreference() const;
    // What tells the user about failures while no window is open: one per process.
    std::shared_ptr<DesktopNotifier> desktopNotifier() const;
    // The tray menu: version text, the shared settings presenter and updater.
    std::unique_ptr<StatusBarMenuViewModel> makeStatusBarMenuViewModel() const;

private:
    // The single instances, made on first use (some need the GUI application, which the command
    // line does not always start). Declared in the order they may depend on each other: the
    // later ones go first.
    mutable std::shared_ptr<DockIconManager> m_dockIconManager;
    mutable std::shared_ptr<DesktopNotifier> m_desktopNotifier;
    mutable std::shared_ptr<DeviceConnector> m_deviceConnector;
    mutable std::shared_ptr<ScreenGrabber> m_screenGrabber;
    mutable std::shared_ptr<GlobalHotKeyFacility> m_hotKeyFacility;
    mutable std::shared_ptr<FloatingWindowPlacement> m_floatingWindowPlacement;
    mutable std::shared_ptr<AppUpdater> m_appUpdater;
    mutable std::shared_ptr<SettingsPresenter> m_settingsPresenter;
    mutable std::shared_ptr<OnboardingPresenter> m_onboardingPresenter;
};

} // namespace kavelo
