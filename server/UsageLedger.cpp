#include "server/UsageLedger.h"

#include "server/Database.h"

#include <ctime>

namespace kavelo {

UsageLedger::UsageLedger(Database &database)
    : m_database(database)
{
}

bool UsageLedger::reserve(const std::string &publicId, const std::string &month, UsageKind kind, std::int64_t limit)
{
    if (limit <= 0)
        return false;
    // The DO UPDATE only happens while the count is under the limit; otherwise no row comes back.
    static constexpr std::string_view reserveAction =
        "INSERT INTO monthly_usage (public_id, month, actions_used, selections_used) VALUES ($1, $2, 1, 0) "
        "ON CONFLICT (public_id, month) DO UPDATE SET actions_used = monthly_usage.actions_used + 1 "
        "WHERE monthly_usage.actions_used < $3 RETURNING actions_used";
    static constexpr std::string_view reserveSelection =
        "INSERT INTO monthly_usage (public_id, month, actions_used, selections_used) VALUES ($1, $2, 0, 1) "
        "ON CONFLICT (public_id, month) DO UPDATE SET selections_used = monthly_usage.selections_used + 1 "
        "WHERE monthly_usage.selections_used < $3 RETURNING selections_used";
    const auto rows = m_database.execute(kind == UsageKind::action ? reserveAction : reserveSelection,
                                         {publicId, month, limit});
    return !rows.empty();
}

void UsageLedger::release(const std::string &publicId, const std::string &month, UsageKind kind)
{
    static constexpr std::string_view releaseAction =
        "UPDATE monthly_usage SET actions_used = actions_used - 1 "
        "WHERE public_id = $1 AND month = $2 AND actions_used > 0";
    static constexpr std::string_view releaseSelection =
        "UPDATE monthly_usage SET selections_used = selections_used - 1 "
        "WHERE public_id = $1 AND month = $2 AND selections_used > 0";
    m_database.execute(kind == UsageKind::action ? releaseAction : releaseSelection, {publicId, month});
}

UsageCounts UsageLedger::usage(const std::string &publicId, const std::string &month)
{
    const auto rows = m_database.execute(
        "SELECT actions_used, selections_used FROM monthly_usage WHERE public_id = $1 AND month = $2",
        {publicId, month});
    UsageCounts counts;
    if (!rows.empty()) {
        counts.actionsUsed = std::stoll(rows[0].at(0).value_or("0"));
        counts.selectionsUsed = std::stoll(rows[0].at(1).value_or("0"));
    }
    return counts;
}

std::string UsageLedger::monthOf(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m", &utc);
    return text;
}

} // namespace kavelo
