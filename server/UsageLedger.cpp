/*
 * Keeps per-device monthly counters of actions and selections, with a table of outstanding
 * reservations. reserve counts a unit at once, through an upsert that only increments while under
 * the limit, and records the reservation in the same transaction. commit, release and settle each
 * delete reservation rows with DELETE … RETURNING; only the transaction that actually removed a
 * row acts on it, so a unit is given back at most once even when release and a sweep race. commit
 * still counts the unit when a sweep has already given it back. usage reads the counters, and
 * reset sets them to the number of reservations still outstanding.
 */
#include "server/UsageLedger.h"

#include "server/Database.h"
#include "server/DeviceToken.h"

#include <ctime>

namespace kavelo {

namespace {

// Stored as expires_at in whole seconds; settle converts now the same way, so both sides compare
// like for like.
std::int64_t epochSeconds(std::chrono::system_clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// kind comes either from kindName or from a stored row; any text other than "action" decrements
// selections. The "> 0" condition keeps a counter from going below zero.
void giveBack(const Database::Statement &run, const std::string &publicId, const std::string &month,
              const std::string &kind)
{
    static constexpr std::string_view releaseAction =
        "UPDATE monthly_usage SET actions_used = actions_used - 1 "
        "WHERE public_id = $1 AND month = $2 AND actions_used > 0";
    static constexpr std::string_view releaseSelection =
        "UPDATE monthly_usage SET selections_used = selections_used - 1 "
        "WHERE public_id = $1 AND month = $2 AND selections_used > 0";
    run(kind == "action" ? releaseAction : releaseSelection, {publicId, month});
}

} // namespace

UsageLedger::UsageLedger(Database &database)
    : m_database(database)
{
}

std::optional<UsageReservation> UsageLedger::reserve(const std::string &publicId, const std::string &month,
                                                     UsageKind kind, std::int64_t limit, const std::string &owner,
                                                     std::chrono::system_clock::time_point deadline)
{
    // A limit of zero or below refuses at once, without touching the database.
    if (limit <= 0)
        return std::nullopt;
    // The DO UPDATE only happens while the count is under the limit; otherwise no row comes back.
    static constexpr std::string_view reserveAction =
        "INSERT INTO monthly_usage (public_id, month, actions_used, selections_used) VALUES ($1, $2, 1, 0) "
        "ON CONFLICT (public_id, month) DO UPDATE SET actions_used = monthly_usage.actions_used + 1 "
        "WHERE monthly_usage.actions_used < $3 RETURNING actions_used";
    static constexpr std::string_view reserveSelection =
        "INSERT INTO monthly_usage (public_id, month, actions_used, selections_used) VALUES ($1, $2, 0, 1) "
        "ON CONFLICT (public_id, month) DO UPDATE SET selections_used = monthly_usage.selections_used + 1 "
        "WHERE monthly_usage.selections_used < $3 RETURNING selections_used";
    std::optional<UsageReservation> reservation;
    m_database.transaction([&](const Database::Statement &run) {
        // The first reservation of a month inserts a row with count 1. Later ones increment only
        // while the count is under the limit: with limit 3, a count of 2 becomes 3 and returns a
        // row, while a count of 3 matches nothing and returns no row.
        const auto rows = run(kind == UsageKind::action ? reserveAction : reserveSelection, {publicId, month, limit});
        if (rows.empty())
            return;
        // The record is written in the same transaction as the count, so the two are stored
        // together or not at all.
        UsageReservation taken{DeviceToken::newPublicId(), publicId, month, kind};
        run("INSERT INTO usage_reservations (id, public_id, month, kind, owner, expires_at) "
            "VALUES ($1, $2, $3, $4, $5, $6)",
            {taken.id, publicId, month, std::string(kindName(kind)), owner, epochSeconds(deadline)});
        reservation = std::move(taken);
    });
    return reservation;
}

void UsageLedger::commit(const UsageReservation &reservation)
{
    m_database.transaction([&](const Database::Statement &run) {
        // A returned row means this call removed the record, and the unit, already counted by
        // reserve, simply stays counted.
        const auto rows = run("DELETE FROM usage_reservations WHERE id = $1 RETURNING id", {reservation.id});
        if (!rows.empty())
            return;
        // A sweep gave the unit back while the answer was on its way (a request past its
        // deadline): the answer is delivered, so it counts.
        static constexpr std::string_view countAction =
            "INSERT INTO monthly_usage (public_id, month, actions_used, selections_used) VALUES ($1, $2, 1, 0) "
            "ON CONFLICT (public_id, month) DO UPDATE SET actions_used = monthly_usage.actions_used + 1";
        static constexpr std::string_view countSelection =
            "INSERT INTO monthly_usage (public_id, month, actions_used, selections_used) VALUES ($1, $2, 0, 1) "
            "ON CONFLICT (public_id, month) DO UPDATE SET selections_used = monthly_usage.selections_used + 1";
        run(reservation.kind == UsageKind::action ? countAction : countSelection,
            {reservation.publicId, reservation.month});
    });
}

void UsageLedger::release(const UsageReservation &reservation)
{
    m_database.transaction([&](const Database::Statement &run) {
        // A give-back happens only when this call removed the record, so releasing after a sweep
        // has settled it does not decrement twice.
        const auto rows = run("DELETE FROM usage_reservations WHERE id = $1 RETURNING id", {reservation.id});
        if (!rows.empty())
            giveBack(run, reservation.publicId, reservation.month, kindName(reservation.kind));
    });
}

std::size_t UsageLedger::settle(const std::string &owner, std::chrono::system_clock::time_point now)
{
    std::size_t released = 0;
    m_database.transaction([&](const Database::Statement &run) {
        // Every deleted row is returned to exactly this transaction, which gives its unit back, so
        // two instances sweeping together never release the same unit twice.
        const auto rows = run("DELETE FROM usage_reservations WHERE owner = $1 OR expires_at < $2 "
                              "RETURNING public_id, month, kind",
                              {owner, epochSeconds(now)});
        for (const auto &row : rows) {
            // A row with a NULL column gets no give-back, but it is still included in the returned
            // count.
            if (row.at(0) && row.at(1) && row.at(2))
                giveBack(run, *row[0], *row[1], *row[2]);
        }
        released = rows.size();
    });
    return released;
}

UsageCounts UsageLedger::usage(const std::string &publicId, const std::string &month)
{
    const auto rows = m_database.execute(
        "SELECT actions_used, selections_used FROM monthly_usage WHERE public_id = $1 AND month = $2",
        {publicId, month});
    UsageCounts counts;
    if (!rows.empty()) {
        // Values arrive as text and NULL reads as "0"; when no row exists for the month, both
        // counts stay zero.
        counts.actionsUsed = std::stoll(rows[0].at(0).value_or("0"));
        counts.selectionsUsed = std::stoll(rows[0].at(1).value_or("0"));
    }
    return counts;
}

void UsageLedger::reset(const std::string &publicId, const std::string &month)
{
    // Units of requests still waiting for the model stay counted; their commit or release settles them.
    m_database.execute(
        "UPDATE monthly_usage SET "
        "actions_used = (SELECT COUNT(*) FROM usage_reservations r "
        "WHERE r.public_id = $1 AND r.month = $2 AND r.kind = 'action'), "
        "selections_used = (SELECT COUNT(*) FROM usage_reservations r "
        "WHERE r.public_id = $1 AND r.month = $2 AND r.kind = 'selection') "
        "WHERE public_id = $1 AND month = $2",
        {publicId, month});
}

std::string UsageLedger::monthOf(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    // Converted in UTC, so the month does not depend on the server's time zone. "%Y-%m" for a
    // four-digit year is seven characters plus the terminator, well within 16.
    gmtime_r(&seconds, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m", &utc);
    return text;
}

} // namespace kavelo
