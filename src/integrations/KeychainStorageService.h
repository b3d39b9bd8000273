#pragma once

#include "core/KeychainStore.h"
#include "platform/keychain/SecretServiceKeychain.h"

namespace kavelo {

// KeychainStore over Secret Service items: service = `serviceName`, account = the key, data = the
// value's UTF-8 bytes. Every instance with the same service name sees the same items. Main thread.
class KeychainStorageService final : public KeychainStore
{
public:
    // `timeout` bounds each call (see SecretServiceKeychain); tests shorten it for locked keyrings.
    explicit KeychainStorageService(QString serviceName,
                                    std::chrono::milliseconds timeout = SecretServiceKeychain::defaultTimeout);

    const QString &serviceName() const { return m_keychain.serviceName(); }

    void saveValue(const QString &value, const QString &key) override;
    std::optional<QString> readValue(const QString &key) override;
    void deleteValue(const QString &key) override;

private:
    SecretServiceKeychain m_keychain;
};

} // namespace kavelo
