#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace kavelo {

class Clock;
class Database;

// The operator's device commands, on whatever database the server uses:
//   list | revoke ID | reset-usage ID | set-limit ID N|default
// IDs are the public Device IDs the app shows.
class DeviceAdmin
{
public:
    DeviceAdmin(Database &database, const Clock &clock, std::int64_t actionsLimit, std::int64_t selectionsLimit);

    // Writes results to out and problems to err; returns the process exit code (0 done, 1 no such
    // device, 2 bad command).
    int run(const std::vector<std::string> &command, std::ostream &out, std::ostream &err);

    static std::string usage();

private:
    Database &m_database;
    const Clock &m_clock;
    std::int64_t m_actionsLimit;
    std::int64_t m_selectionsLimit;
};

} // namespace kavelo
