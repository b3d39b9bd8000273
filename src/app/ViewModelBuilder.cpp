#include "app/ViewModelBuilder.h"

#include "core/ApplicationInfo.h"
#include "integrations/KeychainStorageService.h"
#include "integrations/LinearConfigurationStorageService.h"
#include "integrations/SettingsStorageService.h"
#include "ui/OnboardingPresentationService.h"
#include "ui/SettingsPresentationService.h"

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

} // namespace kavelo
