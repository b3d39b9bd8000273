#include "server/SqliteDatabase.h"

#include "server/StorageError.h"

#include <sqlite3.h>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavelo {

namespace {

// Folders the server creates are private to its user (the database lists every hardware id).
void createPrivateDirectories(const std::filesystem::path &directory)
{
    if (directory.empty() || std::filesystem::exists(directory))
        return;
    createPrivateDirectories(directory.parent_path());
    ::mkdir(directory.c_str(), 0700);
}

// The database file is created 0600; SQLite gives its -wal and -shm files the same mode. A file
// left readable to others by an older version is tightened.
void preparePrivateFile(const std::string &path)
{
    if (path == ":memory:" || path.starts_with("file:"))
        return;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return; // sqlite3_open_v2 reports the reason
    struct stat status{};
    if (::fstat(fd, &status) == 0 && (status.st_mode & 077))
        ::fchmod(fd, 0600);
    ::close(fd);
    for (const char *suffix : {"-wal", "-shm"}) {
        const std::string companion = path + suffix;
        if (::stat(companion.c_str(), &status) == 0 && (status.st_mode & 077))
            ::chmod(companion.c_str(), status.st_mode & 0600);
    }
}

} // namespace

SqliteDatabase::SqliteDatabase(const std::string &path, std::chrono::milliseconds busyTimeout)
    : m_path(path)
{
    createPrivateDirectories(std::filesystem::path(path).parent_path());
    preparePrivateFile(path);
    const int rc = sqlite3_open_v2(path.c_str(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw StorageError("cannot open SQLite database " + path + ": " + message);
    }
    // Several server processes may share the file; wait for their short write locks instead of failing.
    sqlite3_busy_timeout(m_db, int(busyTimeout.count()));
    // WAL lets readers run beside the writer; NORMAL sync keeps every committed count across a
    // process crash or SIGKILL (only a power loss could drop the last transactions).
    execScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"
               "PRAGMA wal_autocheckpoint=0;");

    if (sqlite3_open_v2(path.c_str(), &m_checkpointDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        == SQLITE_OK) {
        sqlite3_busy_timeout(m_checkpointDb, 1000);
        m_checkpointer = std::thread([this] { checkpointLoop(); });
    } else {
        // Without the helper connection, fall back to SQLite's own checkpoints on commit.
        sqlite3_close(m_checkpointDb);
        m_checkpointDb = nullptr;
        execScript("PRAGMA wal_autocheckpoint=1000;");
    }
}

void SqliteDatabase::checkpointLoop()
{
    std::unique_lock lock(m_checkpointMutex);
    while (!m_closing) {
        m_checkpointWake.wait_for(lock, std::chrono::milliseconds(500));
        lock.unlock();
        // PASSIVE never blocks writers; pages still being read are simply left for the next round.
        sqlite3_wal_checkpoint_v2(m_checkpointDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
    }
}

SqliteDatabase::~SqliteDatabase()
{
    if (m_checkpointer.joinable()) {
        {
            std::lock_guard lock(m_checkpointMutex);
            m_closing = true;
        }
        m_checkpointWake.notify_all();
        m_checkpointer.join();
    }
    sqlite3_close(m_checkpointDb);
    for (auto &[sql, statement] : m_statements)
        sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

void SqliteDatabase::fail(const std::string &what)
{
    throw StorageError(what + ": " + sqlite3_errmsg(m_db));
}

void SqliteDatabase::execScript(const std::string &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw StorageError("SQLite: " + message);
    }
}

std::vector<SqlRow> SqliteDatabase::execute(std::string_view sql, const std::vector<SqlValue> &params)
{
    std::lock_guard lock(m_mutex);
    return executeLocked(sql, params);
}

std::vector<SqlRow> SqliteDatabase::executeLocked(std::string_view sql, const std::vector<SqlValue> &params)
{
    auto it = m_statements.find(std::string(sql));
    if (it == m_statements.end()) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v3(m_db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
            != SQLITE_OK)
            fail("SQLite prepare");
        it = m_statements.emplace(std::string(sql), statement).first;
    }
    sqlite3_stmt *statement = it->second;
    // Reset however we leave, so a failed step never keeps a read transaction open.
    struct Reset
    {
        sqlite3_stmt *s;
        ~Reset()
        {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    } reset{statement};

    // The shared SQL uses $1, $2 ...; SQLite treats those as named parameters, so bind by name.
    for (std::size_t i = 0; i < params.size(); ++i) {
        const std::string name = "$" + std::to_string(i + 1);
        const int index = sqlite3_bind_parameter_index(statement, name.c_str());
        if (index == 0)
            continue;
        int rc;
        if (const auto *number = std::get_if<std::int64_t>(&params[i]))
            rc = sqlite3_bind_int64(statement, index, *number);
        else {
            const auto &text = std::get<std::string>(params[i]);
            rc = sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            fail("SQLite bind");
    }

    std::vector<SqlRow> rows;
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail("SQLite step");
        const int columns = sqlite3_column_count(statement);
        SqlRow row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
                row.emplace_back(std::nullopt);
            } else {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
                row.emplace_back(std::string(text, sqlite3_column_bytes(statement, c)));
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void SqliteDatabase::transaction(const std::function<void(const Statement &run)> &work)
{
    std::lock_guard lock(m_mutex);
    // IMMEDIATE takes the write lock at once, so the transaction never has to upgrade a read lock
    // (which another process could make fail without waiting).
    execScript("BEGIN IMMEDIATE");
    try {
        work([this](std::string_view sql, const std::vector<SqlValue> &params) { return executeLocked(sql, params); });
        execScript("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteDatabase::migrate(const std::vector<std::string_view> &steps)
{
    std::lock_guard lock(m_mutex);
    // IMMEDIATE takes the write lock up front, so a second process starting at the same moment
    // waits and then sees the versions this one recorded.
    execScript("BEGIN IMMEDIATE");
    try {
        execScript("CREATE TABLE IF NOT EXISTS schema_migrations "
                   "(version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)");
        const auto rows = executeLocked("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {});
        const std::size_t applied = std::stoul(rows.at(0).at(0).value_or("0"));
        for (std::size_t i = applied; i < steps.size(); ++i) {
            execScript(std::string(steps[i]));
            executeLocked("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, CURRENT_TIMESTAMP)",
                          {std::int64_t(i + 1)});
        }
        execScript("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::string SqliteDatabase::describe() const
{
    return "sqlite " + m_path;
}

} // namespace kavelo
