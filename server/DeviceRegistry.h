#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavelo {

class Clock;
class Database;

// Devices and their tokens. Registering a known hardware id keeps its public id and replaces the
// secret hash in one statement, so the previous token stops working the moment the new one exists.
class DeviceRegistry
{
public:
    DeviceRegistry(Database &database, const Clock &clock);

    // Returns the new token text.
    std::string registerDevice(const std::string &hardwareId);
    // Returns the device's public id when the token is current, nothing otherwise.
    std::optional<std::string> authenticate(std::string_view token);

private:
    Database &m_database;
    const Clock &m_clock;
};

} // namespace kavelo
