#pragma once

#include <string_view>
#include <vector>

namespace kavelo {

class Database;

// The schema, as an append-only list of steps that SQLite and PostgreSQL both accept. A released
// step is never edited; a change is a new step at the end.
class SchemaMigrations
{
public:
    static const std::vector<std::string_view> &steps();
    static void apply(Database &database);
};

} // namespace kavelo
