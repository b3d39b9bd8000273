#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kavelo {

class Clock;
class Database;

// Registrations per client address per clock minute. The counter lives in the database so that
// instances sharing one PostgreSQL enforce one limit together. A limit of 0 turns it off.
class RegistrationLimiter
{
public:
    RegistrationLimiter(Database &database, const Clock &clock, std::int64_t perMinute);

    // Zero when the registration may go ahead; otherwise how long until the address may try again.
    std::chrono::seconds admit(const std::string &clientAddress);

private:
    Database &m_database;
    const Clock &m_clock;
    std::int64_t m_perMinute;
};

} // namespace kavelo
