/*
 * Runs SQL against PostgreSQL through libpq, keeping a small mutex-guarded stack of idle
 * connections. Each public call takes a connection with acquire(), which reuses a live idle one or
 * opens a new one. It runs its statements through run() and hands the connection back with
 * release(), which keeps it only when it is healthy, outside any transaction and the pool has
 * room. Parameters and results travel as text, and failures become StorageError carrying the first
 * line of libpq's message. transaction() and migrate() wrap their statements in BEGIN and COMMIT
 * on one connection and roll back before rethrowing.
 */
#include "server/PostgresDatabase.h"

#include "server/StorageError.h"

#include <libpq-fe.h>

#include <memory>

namespace kavelo {

namespace {

// Keeps only the first line of a libpq message, which can span several lines; a null message
// becomes a fixed placeholder.
std::string firstLine(const char *message)
{
    std::string text = message ? message : "unknown error";
    if (const auto end = text.find('\n'); end != std::string::npos)
        text.resize(end);
    return text;
}

} // namespace

// A pool size of 0 is raised to 1. Connecting once here makes a bad URL or an unreachable server
// throw from the constructor; the description is read from that live connection, which then
// becomes the first idle one.
PostgresDatabase::PostgresDatabase(std::string url, std::size_t poolSize, std::chrono::milliseconds statementTimeout)
    : m_url(std::move(url))
    , m_options("-c statement_timeout=" + std::to_string(statementTimeout.count()))
    , m_poolSize(poolSize == 0 ? 1 : poolSize)
{
    pg_conn *connection = connect();
    m_description = std::string("postgresql ") + PQhost(connection) + ":" + PQport(connection) + "/" + PQdb(connection);
    release(connection);
}

PostgresDatabase::~PostgresDatabase()
{
    for (pg_conn *connection : m_idle)
        PQfinish(connection);
}

pg_conn *PostgresDatabase::connect()
{
    // Our defaults come first so that values given in the URL win. A statement that waits on a
    // lock longer than the timeout fails, and the request answers 503 instead of hanging.
    const char *keywords[] = {"connect_timeout", "application_name", "options", "dbname", nullptr};
    const char *values[] = {"5", "kavelo-server", m_options.c_str(), m_url.c_str(), nullptr};
    // The final 1 lets the dbname value be a full connection URL or string whose settings override
    // the keywords listed before it.
    pg_conn *connection = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(connection) != CONNECTION_OK) {
        const std::string message = firstLine(PQerrorMessage(connection));
        // A failed connection object still has to be freed before throwing.
        PQfinish(connection);
        throw StorageError("PostgreSQL connection failed: " + message);
    }
    // Notices ("relation already exists, skipping") are not ours to print.
    PQsetNoticeProcessor(connection, [](void *, const char *) {}, nullptr);
    return connection;
}

pg_conn *PostgresDatabase::acquire()
{
    {
        std::lock_guard lock(m_mutex);
        // Takes the most recently released connection first; dead ones are closed and the next one
        // is tried.
        while (!m_idle.empty()) {
            pg_conn *connection = m_idle.back();
            m_idle.pop_back();
            // Reading pending input notices a connection the server has closed since we last used it.
            if (PQstatus(connection) == CONNECTION_OK && PQconsumeInput(connection) == 1)
                return connection;
            PQfinish(connection);
        }
    }
    // Opening a new connection happens after the lock is dropped, so a slow connect does not hold
    // up other callers.
    return connect();
}

void PostgresDatabase::release(pg_conn *connection)
{
    // A broken connection, or one left inside a transaction, is never reused. At most m_poolSize
    // idle ones are kept, so the bound limits idle connections, not how many callers run at once.
    if (PQstatus(connection) == CONNECTION_OK && PQtransactionStatus(connection) == PQTRANS_IDLE) {
        std::lock_guard lock(m_mutex);
        if (m_idle.size() < m_poolSize) {
            m_idle.push_back(connection);
            return;
        }
    }
    PQfinish(connection);
}

std::vector<SqlRow> PostgresDatabase::run(pg_conn *connection, std::string_view sql, const std::vector<SqlValue> &params)
{
    // All texts are built before any pointer into them is taken, so the c_str pointers stay valid
    // for the whole call.
    std::vector<std::string> texts;
    texts.reserve(params.size());
    for (const auto &param : params) {
        // Integers are sent as decimal text, so 42 goes as "42"; no parameter types are passed, so
        // the server infers each one.
        if (const auto *number = std::get_if<std::int64_t>(&param))
            texts.push_back(std::to_string(*number));
        else
            texts.push_back(std::get<std::string>(param));
        // libpq passes text parameters as C strings: a NUL would silently cut the value.
        if (texts.back().find('\0') != std::string::npos)
            throw StorageError("PostgreSQL: a text parameter holds a NUL character");
    }
    std::vector<const char *> values;
    std::vector<int> lengths;
    for (const auto &text : texts) {
        values.push_back(text.c_str());
        lengths.push_back(int(text.size()));
    }
    const std::string statement(sql);
    // The unique_ptr frees the result on every path, including the throw below; result format 0
    // asks for text columns.
    std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexecParams(connection, statement.c_str(), int(values.size()), nullptr, values.data(), lengths.data(),
                     nullptr, 0),
        &PQclear);
    const auto status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        throw StorageError("PostgreSQL: " + firstLine(PQerrorMessage(connection)));

    std::vector<SqlRow> rows;
    const int rowCount = PQntuples(result.get());
    const int columns = PQnfields(result.get());
    rows.reserve(rowCount);
    for (int r = 0; r < rowCount; ++r) {
        SqlRow row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            // SQL NULL becomes an empty optional; other values are copied using their reported
            // length.
            if (PQgetisnull(result.get(), r, c))
                row.emplace_back(std::nullopt);
            else
                row.emplace_back(std::string(PQgetvalue(result.get(), r, c), PQgetlength(result.get(), r, c)));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<SqlRow> PostgresDatabase::execute(std::string_view sql, const std::vector<SqlValue> &params)
{
    pg_conn *connection = acquire();
    // The connection is released on both the normal and the failing path; release() decides
    // whether it goes back to the pool.
    try {
        auto rows = run(connection, sql, params);
        release(connection);
        return rows;
    } catch (...) {
        release(connection);
        throw;
    }
}

void PostgresDatabase::transaction(const std::function<void(const Statement &run)> &work)
{
    pg_conn *connection = acquire();
    try {
        run(connection, "BEGIN", {});
        // Every statement the work runs goes over this same connection, so all of them fall
        // between the BEGIN and COMMIT around it.
        work([connection](std::string_view sql, const std::vector<SqlValue> &params) {
            return run(connection, sql, params);
        });
        run(connection, "COMMIT", {});
    } catch (...) {
        // Rolling back leaves the connection idle again, so release() can pool it; a broken
        // connection is simply closed there.
        if (PQstatus(connection) == CONNECTION_OK)
            PQclear(PQexec(connection, "ROLLBACK"));
        release(connection);
        throw;
    }
    release(connection);
}

void PostgresDatabase::migrate(const std::vector<std::string_view> &steps)
{
    pg_conn *connection = acquire();
    // Uses PQexec rather than run() because a migration step holds several semicolon-separated
    // statements, which only the simple query protocol accepts.
    auto script = [connection](const std::string &sql) {
        std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection, sql.c_str()), &PQclear);
        const auto status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw StorageError("PostgreSQL migration: " + firstLine(PQerrorMessage(connection)));
    };
    try {
        // All steps and their version rows commit together, so a failing step records nothing and
        // the next start retries from the same version.
        script("BEGIN");
        // Instances starting together queue on this lock; the later ones find the steps recorded.
        script("SELECT pg_advisory_xact_lock(5281946133)");
        script("CREATE TABLE IF NOT EXISTS schema_migrations "
               "(version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)");
        const auto rows = run(connection, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {});
        // The highest recorded version counts the steps already done. With version 1 recorded and
        // two steps, only steps[1] runs, and it is recorded as version 2.
        const std::size_t applied = std::stoul(rows.at(0).at(0).value_or("0"));
        for (std::size_t i = applied; i < steps.size(); ++i) {
            script(std::string(steps[i]));
            run(connection, "INSERT INTO schema_migrations (version, applied_at) VALUES ($1, CURRENT_TIMESTAMP)",
                {std::int64_t(i + 1)});
        }
        script("COMMIT");
    } catch (...) {
        PQclear(PQexec(connection, "ROLLBACK"));
        release(connection);
        throw;
    }
    release(connection);
}

// Returns the text built in the constructor, without touching the database.
std::string PostgresDatabase::describe() const
{
    return m_description;
}

} // namespace kavelo
