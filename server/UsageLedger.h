#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kavelo {

class Database;

enum class UsageKind { action, selection };

struct UsageCounts
{
    std::int64_t actionsUsed = 0;
    std::int64_t selectionsUsed = 0;
};

// A unit taken for one request until the model has answered: counted at once (so parallel
// requests can never take more than the limit), and recorded with its owner and a deadline so
// that a unit whose request never finished, because the process died, is given back.
struct UsageReservation
{
    std::string id;
    std::string publicId;
    std::string month;
    UsageKind kind = UsageKind::action;
};

// Monthly usage per device. Reserving is one conditional upsert plus the reservation record in
// one transaction; committing removes the record (the unit stays counted); releasing removes the
// record and gives the unit back. settle() gives back the units of a previous life of this
// instance and those past their deadline, each exactly once even when instances sweep together.
class UsageLedger
{
public:
    explicit UsageLedger(Database &database);

    std::optional<UsageReservation> reserve(const std::string &publicId, const std::string &month, UsageKind kind,
                                            std::int64_t limit, const std::string &owner,
                                            std::chrono::system_clock::time_point deadline);
    void commit(const UsageReservation &reservation);
    void release(const UsageReservation &reservation);
    // Releases the reservations of owner (none when owner is empty) and every reservation whose
    // deadline is before now; returns how many units were given back.
    std::size_t settle(const std::string &owner, std::chrono::system_clock::time_point now);

    UsageCounts usage(const std::string &publicId, const std::string &month);
    void reset(const std::string &publicId, const std::string &month);

    // "YYYY-MM" of the UTC calendar month.
    static std::string monthOf(std::chrono::system_clock::time_point time);
    static const char *kindName(UsageKind kind) { return kind == UsageKind::action ? "action" : "selection"; }

private:
    Database &m_database;
};

} // namespace kavelo
