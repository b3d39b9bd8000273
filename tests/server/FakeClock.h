#pragma once

#include "server/Clock.h"

#include <atomic>

namespace kavelo {

// A clock the test sets and moves by hand (month rollover, registration windows).
class FakeClock final : public Clock
{
public:
    explicit FakeClock(std::chrono::system_clock::time_point start = std::chrono::system_clock::now())
        : m_now(start)
    {
    }
    std::chrono::system_clock::time_point now() const override { return m_now.load(); }
    void set(std::chrono::system_clock::time_point time) { m_now = time; }
    void advance(std::chrono::system_clock::duration by) { m_now = m_now.load() + by; }

private:
    std::atomic<std::chrono::system_clock::time_point> m_now;
};

} // namespace kavelo
