/*
 * Stores strings as UTF-8 keychain items. Saving refuses strings that do not round-trip through
 * UTF-8 and replaces any old item. Reading treats a failed lookup or invalid UTF-8 as no value.
 */
#include "integrations/KeychainStorageService.h"

#include "core/ConsoleLog.h"
#include "integrations/IntegrationsLog.h"

#include <QStringDecoder>

namespace kavelo {

KeychainStorageService::KeychainStorageService(QString serviceName, std::chrono::milliseconds timeout)
    : m_keychain(std::move(serviceName), timeout)
{
}

void KeychainStorageService::saveValue(const QString &value, const QString &key)
{
    // A string with unpaired surrogates has no faithful UTF-8 form; storing a mangled secret would
    // be worse than storing none.
    const QByteArray bytes = value.toUtf8();
    if (QString::fromUtf8(bytes) != value)
        return;

    // The old item is removed before writing, so a failed write leaves no value under the key
    // rather than the old one.
    deleteValue(key);
    const SecretServiceKeychain::Status status = m_keychain.writeText(key, value);
    if (status != 0)
        logLine(lcKeychain, QStringLiteral("Failed to save keychain value for ") + key + QStringLiteral(": ")
                + QString::number(status));
}

std::optional<QString> KeychainStorageService::readValue(const QString &key)
{
    const SecretServiceKeychain::ReadResult result = m_keychain.read(key);
    if (result.status != 0)
        return std::nullopt;
    // The decoder is stateless and flags any invalid byte through hasError, so a corrupt item
    // reads as absent instead of with replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString value = decoder.decode(result.data);
    if (decoder.hasError())
        return std::nullopt;
    return value;
}

void KeychainStorageService::deleteValue(const QString &key)
{
    m_keychain.remove(key);
}

} // namespace kavelo
