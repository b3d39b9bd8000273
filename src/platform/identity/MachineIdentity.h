#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kavelo {

// This machine's stable identity as one application may see it, without revealing the machine id
// itself (systemd's rule for application-specific ids): HMAC-SHA256 of the machine id's 16 bytes
// keyed by the application id's UTF-8 bytes, the first 16 bytes of the digest made a version-4
// UUID, written in canonical lowercase form. The same machine and application always give the same
// id; nothing about the machine id can be read back from it. None when the machine id cannot be read
// or is not 32 hexadecimal digits (an empty /etc/machine-id on a first boot, a container without
// one).
class MachineIdentity
{
public:
    static std::optional<QString> appSpecificMachineId(const QString &applicationId,
                                                       const QString &machineIdPath = QStringLiteral("/etc/machine-id"));

    // The rule itself, for a machine id already read (32 hex digits, as in /etc/machine-id).
    static std::optional<QString> appSpecificId(const QByteArray &machineIdText, const QString &applicationId);
};

} // namespace kavelo
