/*
 * Derives the identifier sent at registration: the SHA-256 hex of the application-specific machine
 * id, or a random UUID when the platform gives none.
 */
#include "api/HardwareIdentifier.h"

#include "core/ApplicationInfo.h"
#include "platform/identity/MachineIdentity.h"

#include <QCryptographicHash>
#include <QUuid>

namespace kavelo {

QString hardwareIdentifier(const std::optional<QString> &platformUUID)
{
    // Without an id, every call returns a different value.
    if (!platformUUID)
        return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return QString::fromLatin1(QCryptographicHash::hash(platformUUID->toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString machineHardwareIdentifier()
{
    return hardwareIdentifier(MachineIdentity::appSpecificMachineId(applicationIdentifier()));
}

} // namespace kavelo
