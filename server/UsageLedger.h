#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kavelo {

class Database;

enum class UsageKind { action, selection };

struct UsageCounts
{
    std::int64_t actionsUsed = 0;
    std::int64_t selectionsUsed = 0;
};

// Monthly usage per device. A unit is reserved before the model is called and given back when
// the call fails; the reservation is one conditional upsert, so parallel requests (also from
// other server instances on the same database) can never take more than the limit.
class UsageLedger
{
public:
    explicit UsageLedger(Database &database);

    bool reserve(const std::string &publicId, const std::string &month, UsageKind kind, std::int64_t limit);
    void release(const std::string &publicId, const std::string &month, UsageKind kind);
    UsageCounts usage(const std::string &publicId, const std::string &month);

    // "YYYY-MM" of the UTC calendar month.
    static std::string monthOf(std::chrono::system_clock::time_point time);

private:
    Database &m_database;
};

} // namespace kavelo
