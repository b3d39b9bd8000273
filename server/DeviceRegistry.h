#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavelo {

class Clock;
class Database;

struct AuthenticatedDevice
{
    std::string publicId;
    std::optional<std::int64_t> actionsLimit; // the operator's limit for this device, if any
};

struct DeviceRecord
{
    std::string publicId;
    std::string registeredAt;
    std::optional<std::int64_t> actionsLimit;
    bool revoked = false;
    int liveTokens = 0;
};

// Devices and their tokens. A hardware id keeps its public id for good; every registration adds
// a new secret beside the earlier ones (two accounts on one machine, or two programs renewing at
// the same moment, must not log each other out). Only the newest kMaxLiveSecrets stay valid.
class DeviceRegistry
{
public:
    static constexpr std::int64_t kMaxLiveSecrets = 8;

    DeviceRegistry(Database &database, const Clock &clock);

    // Returns the new token text, or nothing when the operator revoked this device.
    std::optional<std::string> registerDevice(const std::string &hardwareId);
    // The device when the token is one of its live ones, nothing otherwise.
    std::optional<AuthenticatedDevice> authenticate(std::string_view token);

    // Operator commands; each returns false when no such device exists.
    std::vector<DeviceRecord> list();
    bool revoke(const std::string &publicId);
    bool setActionsLimit(const std::string &publicId, std::optional<std::int64_t> limit);
    bool exists(const std::string &publicId);

private:
    Database &m_database;
    const Clock &m_clock;
};

} // namespace kavelo
