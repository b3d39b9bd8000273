#pragma once

#include <chrono>

namespace kavelo {

// Source of the current time for month keys and registration windows. The server owns one
// SystemClock; tests hand in a clock they can move across a month boundary.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;
};

} // namespace kavelo
