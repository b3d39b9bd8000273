/*
 * Keeps the Linear connection in two places: the API key through the keychain store, and the
 * default team as compact JSON bytes in QSettings. Every read goes back to the stores, and
 * isConfigured needs both parts. Writes and removals of the team sync at once, so another instance
 * on the same settings sees them.
 */
#include "integrations/LinearConfigurationStorageService.h"

#include "core/DecodingError.h"
#include "core/JsonDecoding.h"
#include "integrations/UserDefaults.h"

#include <QJsonDocument>

namespace kavelo {

LinearConfigurationStorageService::LinearConfigurationStorageService(
    QString apiKeyKeychainKey, QString defaultTeamDefaultsKey, std::shared_ptr<KeychainStore> keychainStore,
    std::unique_ptr<QSettings> userDefaults)
    : m_apiKeyKeychainKey(std::move(apiKeyKeychainKey))
    , m_defaultTeamDefaultsKey(std::move(defaultTeamDefaultsKey))
    , m_keychainStore(std::move(keychainStore))
    , m_userDefaults(userDefaults ? std::move(userDefaults) : openStandardUserDefaults())
{
}

std::optional<QString> LinearConfigurationStorageService::apiKey()
{
    return m_keychainStore->readValue(m_apiKeyKeychainKey);
}

std::optional<LinearTeam> LinearConfigurationStorageService::defaultTeam()
{
    // Syncing first picks up a team that another QSettings on the same store wrote after this one
    // loaded.
    m_userDefaults->sync();
    const QVariant stored = m_userDefaults->value(m_defaultTeamDefaultsKey);
    // The team is stored as binary data; anything else under the key is not a team.
    if (stored.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    try {
        return LinearTeam::fromJson(parseJsonObject(stored.toByteArray()));
    } catch (const DecodingError &) {
        // Undecodable data reads as no team; it stays stored until the next save or clear.
        return std::nullopt;
    }
}

bool LinearConfigurationStorageService::isConfigured()
{
    // Short-circuits, so without a key the settings are never read.
    return apiKey().has_value() && defaultTeam().has_value();
}

void LinearConfigurationStorageService::saveAPIKey(const QString &apiKey)
{
    m_keychainStore->saveValue(apiKey, m_apiKeyKeychainKey);
}

void LinearConfigurationStorageService::saveDefaultTeam(const LinearTeam &team)
{
    // Compact JSON stored as a QByteArray, the only stored type that defaultTeam accepts back.
    const QByteArray data = QJsonDocument(team.toJson()).toJson(QJsonDocument::Compact);
    m_userDefaults->setValue(m_defaultTeamDefaultsKey, data);
    m_userDefaults->sync();
}

void LinearConfigurationStorageService::clearConfiguration()
{
    m_keychainStore->deleteValue(m_apiKeyKeychainKey);
    m_userDefaults->remove(m_defaultTeamDefaultsKey);
    m_userDefaults->sync();
}

} // namespace kavelo
