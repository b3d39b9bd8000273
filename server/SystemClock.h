#pragma once

#include "server/Clock.h"

namespace kavelo {

// The wall clock (UTC by construction of system_clock).
class SystemClock final : public Clock
{
public:
    std::chrono::system_clock::time_point now() const override;
};

} // namespace kavelo
