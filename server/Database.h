#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kavelo {

using SqlValue = std::variant<std::int64_t, std::string>;
using SqlRow = std::vector<std::optional<std::string>>;

// The one storage seam of the server: parameterised statements written once in the dialect both
// SQLite and PostgreSQL understand ($1, $2 ... placeholders, ON CONFLICT, RETURNING). Values come
// back as text. Implementations are safe to call from several threads; every failure is a
// StorageError.
class Database
{
public:
    virtual ~Database() = default;

    virtual std::vector<SqlRow> execute(std::string_view sql, const std::vector<SqlValue> &params = {}) = 0;

    // Runs work inside one transaction: every statement it issues through the given function
    // commits together, or none does when work throws (the exception then passes on).
    using Statement = std::function<std::vector<SqlRow>(std::string_view sql, const std::vector<SqlValue> &params)>;
    virtual void transaction(const std::function<void(const Statement &run)> &work) = 0;

    // Applies the steps not yet recorded in schema_migrations, each with its version (index + 1),
    // under a lock that keeps concurrently starting instances from applying a step twice.
    virtual void migrate(const std::vector<std::string_view> &steps) = 0;

    // "sqlite <path>" or "postgresql <host>/<db>"; never contains a password.
    virtual std::string describe() const = 0;

    // A postgresql:// or postgres:// URL opens PostgreSQL, anything else is a SQLite file path.
    // timeout bounds lock waits (SQLite) and statements (PostgreSQL).
    static std::unique_ptr<Database> open(const std::string &location, std::size_t connections,
                                          std::chrono::milliseconds timeout);
    static bool isPostgresUrl(std::string_view location);
};

} // namespace kavelo
