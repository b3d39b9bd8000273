#pragma once

#include <QString>

#include <optional>

namespace kavelo {

// The identifier a device registers with: the SHA-256 of the platform UUID text (its UTF-8 bytes
// exactly as read) as 64 lowercase hex digits; without a platform UUID, a fresh random UUID in
// uppercase canonical form, unhashed and never stored (each registration then sends another one).
QString hardwareIdentifier(const std::optional<QString> &platformUUID);

// This machine's identifier: the platform UUID is the application-specific machine id, so the raw
// /etc/machine-id never leaves the machine.
QString machineHardwareIdentifier();

} // namespace kavelo
