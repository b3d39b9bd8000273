/*
 * Picks the storage backend from the location string: a PostgreSQL URL opens PostgreSQL with the
 * given connection count, anything else a SQLite file.
 */
#include "server/Database.h"

#include "server/PostgresDatabase.h"
#include "server/SqliteDatabase.h"

namespace kavelo {

bool Database::isPostgresUrl(std::string_view location)
{
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::unique_ptr<Database> Database::open(const std::string &location, std::size_t connections,
                                         std::chrono::milliseconds timeout)
{
    if (isPostgresUrl(location))
        return std::make_unique<PostgresDatabase>(location, connections, timeout);
    return std::make_unique<SqliteDatabase>(location, timeout);
}

} // namespace kavelo
