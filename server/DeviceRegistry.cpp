#include "server/DeviceRegistry.h"

#include "server/Clock.h"
#include "server/Database.h"
#include "server/DeviceToken.h"
#include "server/StorageError.h"

#include <ctime>

namespace kavelo {

namespace {

std::string isoTime(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

} // namespace

DeviceRegistry::DeviceRegistry(Database &database, const Clock &clock)
    : m_database(database)
    , m_clock(clock)
{
}

std::string DeviceRegistry::registerDevice(const std::string &hardwareId)
{
    const std::string secret = DeviceToken::newSecret();
    const auto rows = m_database.execute(
        "INSERT INTO devices (public_id, hardware_id, secret_hash, registered_at) VALUES ($1, $2, $3, $4) "
        "ON CONFLICT (hardware_id) DO UPDATE SET secret_hash = excluded.secret_hash, "
        "registered_at = excluded.registered_at "
        "RETURNING public_id",
        {DeviceToken::newPublicId(), hardwareId, DeviceToken::hashSecret(secret), isoTime(m_clock.now())});
    if (rows.size() != 1 || !rows[0].at(0))
        throw StorageError("device registration returned no row");
    return DeviceToken(*rows[0][0], secret).text();
}

std::optional<std::string> DeviceRegistry::authenticate(std::string_view token)
{
    const auto parsed = DeviceToken::parse(token);
    if (!parsed)
        return std::nullopt;
    const auto rows = m_database.execute("SELECT secret_hash FROM devices WHERE public_id = $1", {parsed->publicId()});
    if (rows.empty() || !rows[0].at(0))
        return std::nullopt;
    if (!DeviceToken::hashesEqual(DeviceToken::hashSecret(parsed->secret()), *rows[0][0]))
        return std::nullopt;
    return parsed->publicId();
}

} // namespace kavelo
