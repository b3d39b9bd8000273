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
    };
    return all;
}

void SchemaMigrations::apply(Database &database)
{
    database.migrate(steps());
}

} // namespace kavelo
