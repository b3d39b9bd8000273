#pragma once

#include "server/Database.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace kavelo {

// One SQLite connection in WAL mode behind a mutex. Statements are short (a single upsert or
// lookup), so serialising them costs less than a pool would; other processes on the same file
// are handled by SQLite's own locking with a busy timeout. WAL checkpoints (the only step that
// waits for the disk) run on a second connection in a background thread, not inside a request.
class SqliteDatabase final : public Database
{
public:
    SqliteDatabase(const std::string &path, std::chrono::milliseconds busyTimeout);
    ~SqliteDatabase() override;

    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    std::vector<SqlRow> execute(std::string_view sql, const std::vector<SqlValue> &params = {}) override;
    void transaction(const std::function<void(const Statement &run)> &work) override;
    void migrate(const std::vector<std::string_view> &steps) override;
    std::string describe() const override;

private:
    std::vector<SqlRow> executeLocked(std::string_view sql, const std::vector<SqlValue> &params);
    void execScript(const std::string &sql);
    [[noreturn]] void fail(const std::string &what);

    void checkpointLoop();

    std::string m_path;
    sqlite3 *m_db = nullptr;
    std::mutex m_mutex;
    std::unordered_map<std::string, sqlite3_stmt *> m_statements;

    sqlite3 *m_checkpointDb = nullptr;
    std::mutex m_checkpointMutex;
    std::condition_variable m_checkpointWake;
    bool m_closing = false;
    std::thread m_checkpointer;
};

} // namespace kavelo
