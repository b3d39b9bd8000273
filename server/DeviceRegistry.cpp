/*
 * Keeps devices and their token secrets in two tables, devices and device_secrets, joined by
 * public_id. registerDevice upserts the device row by hardware id and appends a hashed secret
 * under the next serial, all in one transaction, then trims older serials. authenticate parses a
 * token and compares its hash with every stored secret of an unrevoked device. The operator
 * methods read and change the same rows. Times come from the injected Clock and are stored as UTC
 * text.
 */
#include "server/DeviceRegistry.h"

#include "server/Clock.h"
#include "server/Database.h"
#include "server/DeviceToken.h"
#include "server/StorageError.h"

#include <ctime>

namespace kavelo {

namespace {

// Formats whole seconds in UTC as YYYY-MM-DDTHH:MM:SSZ, 20 characters, so the 32-byte buffer
// always fits; with a fixed width, these texts sort in time order.
std::string isoTime(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// A missing column value stays empty; present text goes through std::stoll, which throws on text
// that is not a number.
std::optional<std::int64_t> optionalNumber(const std::optional<std::string> &text)
{
    if (!text)
        return std::nullopt;
    return std::stoll(*text);
}

} // namespace

DeviceRegistry::DeviceRegistry(Database &database, const Clock &clock)
    : m_database(database)
    , m_clock(clock)
{
}

std::optional<std::string> DeviceRegistry::registerDevice(const std::string &hardwareId)
{
    // The plain secret exists only here and in the returned token; the database receives only its
    // hash.
    const std::string secret = DeviceToken::newSecret();
    const std::string now = isoTime(m_clock.now());
    std::optional<std::string> token;
    // The fresh public id is used only when the hardware id is new. On conflict the row keeps its
    // public id and only registered_at moves, so a device's ID never changes across registrations.
    m_database.transaction([&](const Database::Statement &run) {
        // The upsert locks the device row until commit, so registrations of one hardware id
        // running at the same moment take their serial numbers one after the other.
        const auto rows = run("INSERT INTO devices (public_id, hardware_id, registered_at) VALUES ($1, $2, $3) "
                              "ON CONFLICT (hardware_id) DO UPDATE SET registered_at = excluded.registered_at "
                              "RETURNING public_id, revoked_at",
                              {DeviceToken::newPublicId(), hardwareId, now});
        if (rows.size() != 1 || !rows[0].at(0))
            throw StorageError("device registration returned no row");
        // A revoked device gets no secret, token stays empty and the caller receives nullopt.
        if (rows[0].at(1))
            return; // revoked by the operator
        const std::string publicId = *rows[0][0];
        // The new serial is one above the device's highest, or 1 for a first registration.
        const auto serialRows = run(
            "INSERT INTO device_secrets (public_id, serial, secret_hash, issued_at) "
            "SELECT $1, COALESCE(MAX(serial), 0) + 1, $2, $3 FROM device_secrets WHERE public_id = $1 "
            "RETURNING serial",
            {publicId, DeviceToken::hashSecret(secret), now});
        if (serialRows.size() != 1 || !serialRows[0].at(0))
            throw StorageError("device secret was not stored");
        // Keeps the newest kMaxLiveSecrets serials: after serial 10 is stored this deletes serials
        // up to 2, leaving 3 to 10; after serial 1 the bound is -7 and nothing is deleted.
        run("DELETE FROM device_secrets WHERE public_id = $1 AND serial <= $2",
            {publicId, std::stoll(*serialRows[0][0]) - kMaxLiveSecrets});
        token = DeviceToken(publicId, secret).text();
    });
    return token;
}

std::optional<AuthenticatedDevice> DeviceRegistry::authenticate(std::string_view token)
{
    const auto parsed = DeviceToken::parse(token);
    if (!parsed)
        return std::nullopt;
    // The join and the revoked_at check mean a revoked device, or a public id with no secrets,
    // returns no rows and fails below.
    const auto rows = m_database.execute(
        "SELECT s.secret_hash, d.actions_limit FROM device_secrets s JOIN devices d ON d.public_id = s.public_id "
        "WHERE s.public_id = $1 AND d.revoked_at IS NULL",
        {parsed->publicId()});
    const std::string hash = DeviceToken::hashSecret(parsed->secret());
    bool matched = false;
    std::optional<std::int64_t> limit;
    for (const auto &row : rows) {
        // Every live hash is compared, so timing tells nothing about which one matched.
        if (row.at(0) && DeviceToken::hashesEqual(hash, *row[0])) {
            matched = true;
            // actions_limit comes from the joined devices row, so it is the same whichever secret
            // matched.
            limit = optionalNumber(row.at(1));
        }
    }
    if (!matched)
        return std::nullopt;
    return AuthenticatedDevice{parsed->publicId(), limit};
}

std::vector<DeviceRecord> DeviceRegistry::list()
{
    // The subquery counts stored secrets per device; for a revoked device that is 0, since revoke
    // deletes them.
    const auto rows = m_database.execute(
        "SELECT d.public_id, d.registered_at, d.actions_limit, d.revoked_at, "
        "(SELECT COUNT(*) FROM device_secrets s WHERE s.public_id = d.public_id) "
        "FROM devices d ORDER BY d.registered_at, d.public_id");
    std::vector<DeviceRecord> devices;
    for (const auto &row : rows) {
        DeviceRecord record;
        // Null columns become empty text or 0 instead of failing.
        record.publicId = row.at(0).value_or("");
        record.registeredAt = row.at(1).value_or("");
        record.actionsLimit = optionalNumber(row.at(2));
        record.revoked = row.at(3).has_value();
        record.liveTokens = int(std::stoll(row.at(4).value_or("0")));
        devices.push_back(std::move(record));
    }
    return devices;
}

bool DeviceRegistry::revoke(const std::string &publicId)
{
    bool found = false;
    m_database.transaction([&](const Database::Statement &run) {
        // found is true only when a device row was updated; an already revoked device has its
        // revoked_at moved to now.
        found = !run("UPDATE devices SET revoked_at = $2 WHERE public_id = $1 RETURNING public_id",
                     {publicId, isoTime(m_clock.now())})
                     .empty();
        run("DELETE FROM device_secrets WHERE public_id = $1", {publicId});
    });
    return found;
}

bool DeviceRegistry::setActionsLimit(const std::string &publicId, std::optional<std::int64_t> limit)
{
    // A value sets the limit; nullopt stores NULL, which authenticate then reports as no limit.
    if (limit) {
        return !m_database.execute("UPDATE devices SET actions_limit = $2 WHERE public_id = $1 RETURNING public_id",
                                   {publicId, *limit})
                    .empty();
    }
    return !m_database.execute("UPDATE devices SET actions_limit = NULL WHERE public_id = $1 RETURNING public_id",
                               {publicId})
                .empty();
}

bool DeviceRegistry::exists(const std::string &publicId)
{
    return !m_database.execute("SELECT 1 FROM devices WHERE public_id = $1", {publicId}).empty();
}

} // namespace kavelo
