#pragma once

#include "server/Database.h"

#include <mutex>
#include <string>
#include <vector>

struct pg_conn;

namespace kavelo {

// PostgreSQL through libpq: a small pool of blocking connections, one per concurrent caller.
// Broken connections are dropped and replaced on the next call, so a database restart costs a
// few 503 answers, not a server restart.
class PostgresDatabase final : public Database
{
public:
    PostgresDatabase(std::string url, std::size_t poolSize, std::chrono::milliseconds statementTimeout);
    ~PostgresDatabase() override;

    PostgresDatabase(const PostgresDatabase &) = delete;
    PostgresDatabase &operator=(const PostgresDatabase &) = delete;

    std::vector<SqlRow> execute(std::string_view sql, const std::vector<SqlValue> &params = {}) override;
    void transaction(const std::function<void(const Statement &run)> &work) override;
    void migrate(const std::vector<std::string_view> &steps) override;
    std::string describe() const override;

private:
    pg_conn *acquire();
    void release(pg_conn *connection);
    pg_conn *connect();
    static std::vector<SqlRow> run(pg_conn *connection, std::string_view sql, const std::vector<SqlValue> &params);

    std::string m_url;
    std::string m_options;
    std::string m_description;
    std::size_t m_poolSize;
    std::mutex m_mutex;
    std::vector<pg_conn *> m_idle;
};

} // namespace kavelo
