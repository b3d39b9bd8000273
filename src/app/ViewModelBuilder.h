#pragma once

#include "capture/GlobalKeyboardShortcutListener.h"
#include "capture/ScreenshotAreaPicker.h"
#include "capture/ScreenshotCapturer.h"
#include "integrations/ClipboardCopier.h"
#include "integrations/KeychainStore.h"
#include "integrations/LinearConfigurationStore.h"
#include "integrations/SettingsStore.h"
#include "ui/OnboardingPresenter.h"
#include "ui/SettingsPresenter.h"
#include "vision/QRCodeDecoder.h"
#include "vision/TextRecognizer.h"

#include <memory>

namespace kavelo {

class GlobalHotKeyFacility;
class ScreenGrabber;

// The composition root: the one place that chooses concrete classes. Stateless; every factory
// returns new instances except the shared presenters, which live until the process ends.
// Main thread only.
class ViewModelBuilder
{
public:
    static ViewModelBuilder &shared();

    // Shared single instances.
    std::shared_ptr<SettingsPresenter> settingsPresenter() const;
    std::shared_ptr<OnboardingPresenter> onboardingPresenter() const;

    // Recurring sub-assemblies, built afresh for every owner; they meet only in the stores.
    std::shared_ptr<SettingsStore> makeSettingsStore() const;
    std::shared_ptr<KeychainStore> makeKeychainStore() const;
    std::shared_ptr<LinearConfigurationStore> makeLinearConfigurationStore() const;

    // The capture road. The screen grabber and the hot key facility are one per process (the
    // recorder suspends the grab the listener made); they need the GUI application to exist.
    std::shared_ptr<ScreenGrabber> screenGrabber() const;
    std::shared_ptr<GlobalHotKeyFacility> hotKeyFacility() const;
    std::shared_ptr<ScreenshotAreaPicker> makeScreenshotAreaPicker() const;
    std::shared_ptr<ScreenshotCapturer> makeScreenshotCapturer() const;
    std::shared_ptr<GlobalKeyboardShortcutListener> makeGlobalKeyboardShortcutListener() const;

    std::shared_ptr<ClipboardCopier> makeClipboardCopier() const;

    // On-device vision, configured as every capture uses it (also by the command line).
    std::shared_ptr<TextRecognizer> makeTextRecognizer() const;
    std::shared_ptr<QRCodeDecoder> makeQRCodeDecoder() const;

private:
    ViewModelBuilder() = default;
};

} // namespace kavelo
