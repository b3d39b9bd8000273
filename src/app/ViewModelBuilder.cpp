#include "app/ViewModelBuilder.h"

#include "capture/GlobalHotKeyFacility.h"
#include "capture/GlobalKeyboardShortcutListeningService.h"
#include "capture/ScreenshotCapturingAreaPickerService.h"
#include "capture/ScreenshotCapturingService.h"
#include "core/ApplicationInfo.h"
#include "integrations/ClipboardCopyingService.h"
#include "integrations/KeychainStorageService.h"
#include "integrations/LinearConfigurationStorageService.h"
#include "integrations/SettingsStorageService.h"
#include "ui/OnboardingPresentationService.h"
#include "platform/capture/CapturePlatformLoader.h"
#include "platform/vision/TesseractTextEngine.h"
#include "ui/SettingsPresentationService.h"
#include "vision/VisionQRCodeDecodingService.h"
#include "vision/VisionTextRecognitionService.h"

namespace kavelo {

ViewModelBuilder &ViewModelBuilder::shared()
{
    static ViewModelBuilder builder;
    return builder;
}

std::shared_ptr<SettingsPresenter> ViewModelBuilder::settingsPresenter() const
{
    static const auto presenter = std::make_shared<SettingsPresentationService>();
    return presenter;
}

std::shared_ptr<OnboardingPresenter> ViewModelBuilder::onboardingPresenter() const
{
    static const auto presenter = std::make_shared<OnboardingPresentationService>();
    return presenter;
}

std::shared_ptr<SettingsStore> ViewModelBuilder::makeSettingsStore() const
{
    return std::make_shared<SettingsStorageService>();
}

std::shared_ptr<KeychainStore> ViewModelBuilder::makeKeychainStore() const
{
    return std::make_shared<KeychainStorageService>(applicationIdentifier());
}

std::shared_ptr<LinearConfigurationStore> ViewModelBuilder::makeLinearConfigurationStore() const
{
    return std::make_shared<LinearConfigurationStorageService>(QStringLiteral("linear-api-key"),
                                                               QStringLiteral("linear-default-team"), makeKeychainStore());
}

std::shared_ptr<ScreenGrabber> ViewModelBuilder::screenGrabber() const
{
    static const std::shared_ptr<ScreenGrabber> grabber = loadScreenGrabber();
    return grabber;
}

std::shared_ptr<GlobalHotKeyFacility> ViewModelBuilder::hotKeyFacility() const
{
    static const auto facility = std::make_shared<GlobalHotKeyFacility>(loadHotKeyGrabber());
    return facility;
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
    return std::make_shared<GlobalKeyboardShortcutListeningService>(
        QStringList{GlobalHotKeyFacility::captureScreenshotName()}, hotKeyFacility());
}

std::shared_ptr<ClipboardCopier> ViewModelBuilder::makeClipboardCopier() const
{
    return std::make_shared<ClipboardCopyingService>();
}

std::shared_ptr<TextRecognizer> ViewModelBuilder::makeTextRecognizer() const
{
    TextRecognitionConfiguration configuration;
    configuration.recognitionLevel = TextRecognitionConfiguration::RecognitionLevel::accurate;
    configuration.recognitionLanguages = {QStringLiteral("en-US")};
    configuration.usesLanguageCorrection = true;
    configuration.minimumTextHeight = std::nullopt;
    return std::make_shared<VisionTextRecognitionService>(configuration, TesseractTextEngine::processWide());
}

std::shared_ptr<QRCodeDecoder> ViewModelBuilder::makeQRCodeDecoder() const
{
    return std::make_shared<VisionQRCodeDecodingService>();
}

} // namespace kavelo
