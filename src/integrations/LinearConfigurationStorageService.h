#pragma once

#include "core/KeychainStore.h"
#include "integrations/LinearConfigurationStore.h"

#include <QSettings>

#include <memory>

namespace kavelo {

// LinearConfigurationStore built on the two stores: the API key lives in the keychain under
// `apiKeyKeychainKey`, the default team in the preferences under `defaultTeamDefaultsKey` as the
// bytes of its JSON object. Nothing is cached. Main thread only.
class LinearConfigurationStorageService final : public LinearConfigurationStore
{
public:
    // `userDefaults` null means the standard per-user store.
    LinearConfigurationStorageService(QString apiKeyKeychainKey, QString defaultTeamDefaultsKey,
                                      std::shared_ptr<KeychainStore> keychainStore,
                                      std::unique_ptr<QSettings> userDefaults = nullptr);

    std::optional<QString> apiKey() override;
    std::optional<LinearTeam> defaultTeam() override;
    bool isConfigured() override;

    void saveAPIKey(const QString &apiKey) override;
    void saveDefaultTeam(const LinearTeam &team) override;
    void clearConfiguration() override;

private:
    const QString m_apiKeyKeychainKey;
    const QString m_defaultTeamDefaultsKey;
    const std::shared_ptr<KeychainStore> m_keychainStore;
    const std::unique_ptr<QSettings> m_userDefaults;
};

} // namespace kavelo
