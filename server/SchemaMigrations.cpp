#include "server/SchemaMigrations.h"

#include "server/Database.h"

namespace kavelo {

const std::vector<std::string_view> &SchemaMigrations::steps()
{
    static const std::vector<std::string_view> all = {
        // 1: devices keyed by their public id; only a SHA-256 of the token secret is kept.
        R"sql(
CREATE TABLE devices (
    public_id TEXT PRIMARY KEY,
    hardware_id TEXT NOT NULL UNIQUE,
    secret_hash TEXT NOT NULL,
    registered_at TEXT NOT NULL
);
CREATE TABLE monthly_usage (
    public_id TEXT NOT NULL REFERENCES devices (public_id),
    month TEXT NOT NULL,
    actions_used BIGINT NOT NULL DEFAULT 0,
    selections_used BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (public_id, month)
);
CREATE TABLE registration_attempts (
    client_address TEXT NOT NULL,
    window_start BIGINT NOT NULL,
    attempts BIGINT NOT NULL,
    PRIMARY KEY (client_address, window_start)
);
CREATE INDEX registration_attempts_window ON registration_attempts (window_start);
)sql",
        // 2: several live secrets per device (oldest dropped beyond a bound), usage reservations with
        // an owner and a deadline so a crashed instance's units are given back, per-device actions
        // limits and revocation by the operator.
        R"sql(
CREATE TABLE device_secrets (
    public_id TEXT NOT NULL REFERENCES devices (public_id) ON DELETE CASCADE,
    serial BIGINT NOT NULL,
    secret_hash TEXT NOT NULL,
    issued_at TEXT NOT NULL,
    PRIMARY KEY (public_id, serial)
);
INSERT INTO device_secrets (public_id, serial, secret_hash, issued_at)
    SELECT public_id, 1, secret_hash, registered_at FROM devices;
ALTER TABLE devices DROP COLUMN secret_hash;
ALTER TABLE devices ADD COLUMN actions_limit BIGINT;
ALTER TABLE devices ADD COLUMN revoked_at TEXT;
CREATE TABLE usage_reservations (
    id TEXT PRIMARY KEY,
    public_id TEXT NOT NULL,
    month TEXT NOT NULL,
    kind TEXT NOT NULL,
    owner TEXT NOT NULL,
    expires_at BIGINT NOT NULL
);
CREATE INDEX usage_reservations_owner ON usage_reservations (owner);
CREATE INDEX usage_reservations_expiry ON usage_reservations (expires_at);
)sql",
    };
    return all;
}

void SchemaMigrations::apply(Database &database)
{
    database.migrate(steps());
}

} // namespace kavelo
