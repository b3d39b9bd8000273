#include "platform/identity/MachineIdentity.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QUuid>

namespace kavelo {

std::optional<QString> MachineIdentity::appSpecificMachineId(const QString &applicationId, const QString &machineIdPath)
{
    QFile file(machineIdPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file holds one line of 32 hex digits; anything longer is not a machine id.
    return appSpecificId(file.read(64).trimmed(), applicationId);
}

std::optional<QString> MachineIdentity::appSpecificId(const QByteArray &machineIdText, const QString &applicationId)
{
    if (machineIdText.size() != 32)
        return std::nullopt;
    for (const char c : machineIdText) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return std::nullopt;
    }
    const QByteArray machineId = QByteArray::fromHex(machineIdText);
    if (machineId == QByteArray(16, '\0'))
        return std::nullopt;

    QByteArray digest = QMessageAuthenticationCode::hash(machineId, applicationId.toUtf8(), QCryptographicHash::Sha256)
                            .left(16);
    // Version 4, RFC 4122 variant, as systemd marks its derived ids.
    digest[6] = char((digest[6] & 0x0F) | 0x40);
    digest[8] = char((digest[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(digest).toString(QUuid::WithoutBraces);
}

} // namespace kavelo
