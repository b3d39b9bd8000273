/*
 * Runs the operator's device subcommands (list, revoke, reset-usage and set-limit) against the
 * database, each working on the current month from the clock. run builds its own DeviceRegistry
 * and UsageLedger over the shared database on each call, writes results to out and complaints to
 * err, and returns a process exit code: 0 on success, 1 when the named device does not exist, 2
 * for a wrong verb, argument count or limit.
 */
#include "server/DeviceAdmin.h"

#include "server/Clock.h"
#include "server/Database.h"
#include "server/DeviceRegistry.h"
#include "server/UsageLedger.h"

#include <charconv>
#include <ostream>

namespace kavelo {

DeviceAdmin::DeviceAdmin(Database &database, const Clock &clock, std::int64_t actionsLimit,
                         std::int64_t selectionsLimit)
    : m_database(database)
    , m_clock(clock)
    , m_actionsLimit(actionsLimit)
    , m_selectionsLimit(selectionsLimit)
{
}

std::string DeviceAdmin::usage()
{
    return "usage: kavelo-server devices list | revoke ID | reset-usage ID | set-limit ID N|default [options]";
}

int DeviceAdmin::run(const std::vector<std::string> &command, std::ostream &out, std::ostream &err)
{
    DeviceRegistry devices(m_database, m_clock);
    UsageLedger ledger(m_database);
    const std::string month = UsageLedger::monthOf(m_clock.now());
    const std::string verb = command.empty() ? std::string() : command.front();
    // Counts the arguments after the verb: "revoke" needs command.size() == 2.
    auto expectArguments = [&](std::size_t count) {
        if (command.size() == count + 1)
            return true;
        err << "kavelo-server: " << usage() << '\n';
        return false;
    };
    auto missing = [&](const std::string &id) {
        err << "kavelo-server: no device with the ID " << id << '\n';
        return 1;
    };

    if (verb == "list") {
        if (!expectArguments(0))
            return 2;
        out << "DEVICE ID\tREGISTERED\tTOKENS\tACTIONS " << month << "\tSELECTIONS " << month << "\tSTATE\n";
        // Usage is read per device for the current month; a device with its own action limit is
        // marked "(own limit)".
        for (const auto &device : devices.list()) {
            const UsageCounts counts = ledger.usage(device.publicId, month);
            out << device.publicId << '\t' << device.registeredAt << '\t' << device.liveTokens << '\t'
                << counts.actionsUsed << '/' << device.actionsLimit.value_or(m_actionsLimit)
                << (device.actionsLimit ? " (own limit)" : "") << '\t' << counts.selectionsUsed << '/'
                << m_selectionsLimit << '\t' << (device.revoked ? "revoked" : "active") << '\n';
        }
        return 0;
    }
    if (verb == "revoke") {
        if (!expectArguments(1))
            return 2;
        if (!devices.revoke(command[1]))
            return missing(command[1]);
        out << "revoked " << command[1] << ": its tokens no longer work and it cannot register again\n";
        return 0;
    }
    if (verb == "reset-usage") {
        if (!expectArguments(1))
            return 2;
        // Existence is checked first, so an unknown ID gets exit code 1 and an error line.
        if (!devices.exists(command[1]))
            return missing(command[1]);
        ledger.reset(command[1], month);
        out << "usage of " << command[1] << " for " << month << " set back to zero\n";
        return 0;
    }
    if (verb == "set-limit") {
        if (!expectArguments(2))
            return 2;
        // An empty limit, from "default", is passed on to fall back to the server-wide action
        // limit, as the message below reports.
        std::optional<std::int64_t> limit;
        if (command[2] != "default") {
            std::int64_t value = -1;
            const auto &text = command[2];
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            // The whole text must parse: "12x" stops early, "-3" parses but is negative, and a
            // number beyond the int64 range sets an error; each exits with 2.
            if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
                err << "kavelo-server: the limit must be a whole number of 0 or more, or \"default\"\n";
                return 2;
            }
            limit = value;
        }
        if (!devices.setActionsLimit(command[1], limit))
            return missing(command[1]);
        out << "monthly smart actions of " << command[1] << ": "
            << (limit ? std::to_string(*limit) : "the default (" + std::to_string(m_actionsLimit) + ")") << '\n';
        return 0;
    }
    // An empty command or an unknown verb prints the usage line and exits with 2.
    err << "kavelo-server: " << usage() << '\n';
    return 2;
}

} // namespace kavelo
