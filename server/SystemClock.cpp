/*
 * Returns the current wall-clock time from std::chrono::system_clock.
 */
#include "server/SystemClock.h"

namespace kavelo {

std::chrono::system_clock::time_point SystemClock::now() const
{
    return std::chrono::system_clock::now();
}

} // namespace kavelo
