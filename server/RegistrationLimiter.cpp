/*
 * Counts registration attempts per client address in one database row per clock minute, and tells
 * the caller how long to wait once the count passes the limit.
 */
#include "server/RegistrationLimiter.h"

#include "server/Clock.h"
#include "server/Database.h"

#include <algorithm>

namespace kavelo {

RegistrationLimiter::RegistrationLimiter(Database &database, const Clock &clock, std::int64_t perMinute)
    : m_database(database)
    , m_clock(clock)
    , m_perMinute(perMinute)
{
}

std::chrono::seconds RegistrationLimiter::admit(const std::string &clientAddress)
{
    if (m_perMinute <= 0)
        return std::chrono::seconds(0);
    // The window is the number of whole minutes since the clock's epoch. The upsert increments its
    // row atomically in the database and returns the new count.
    const auto now = m_clock.now().time_since_epoch();
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(now).count();
    const auto rows = m_database.execute(
        "INSERT INTO registration_attempts (client_address, window_start, attempts) VALUES ($1, $2, 1) "
        "ON CONFLICT (client_address, window_start) DO UPDATE SET attempts = registration_attempts.attempts + 1 "
        "RETURNING attempts",
        {clientAddress, std::int64_t(minutes)});
    const std::int64_t attempts = rows.empty() ? 1 : std::stoll(rows[0].at(0).value_or("1"));
    // The first attempt of a window is a cheap moment to forget the windows that are over.
    if (attempts == 1)
        m_database.execute("DELETE FROM registration_attempts WHERE window_start < $1", {std::int64_t(minutes)});
    if (attempts <= m_perMinute)
        return std::chrono::seconds(0);
    // The wait runs to the end of the window, rounded up and at least one second. At 90.2 s past
    // the epoch the window is minute 1, which ends at 120 s, so the answer is 30 s.
    const auto windowEnd = std::chrono::minutes(minutes + 1);
    return std::max(std::chrono::seconds(1), std::chrono::ceil<std::chrono::seconds>(windowEnd - now));
}

} // namespace kavelo
