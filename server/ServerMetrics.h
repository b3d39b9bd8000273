#pragma once

#include "server/UsageLedger.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace kavelo {

// Counters for the Prometheus text format: requests by route and status, the upstream's answer
// time as a histogram, usage units committed, and the connections and body memory in use.
// Safe to update from every thread.
class ServerMetrics
{
public:
    // A known endpoint path, or "other" so that client paths cannot grow the label set.
    static std::string_view routeLabel(std::string_view path);

    void countRequest(std::string_view path, unsigned status);
    void observeUpstream(std::chrono::steady_clock::duration took, bool succeeded);
    void countUnit(UsageKind kind);

    std::atomic<std::int64_t> openConnections{0};
    std::atomic<std::int64_t> refusedConnections{0};
    std::atomic<std::int64_t> bodyBytesHeld{0};

    std::string render() const;

private:
    static constexpr std::array<double, 12> kBuckets = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                                         0.5,   1.0,  2.5,   5.0,  10.0, 30.0};

    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, unsigned>, std::uint64_t> m_requests;
    std::array<std::uint64_t, kBuckets.size()> m_upstreamBuckets{};
    std::uint64_t m_upstreamCount = 0;
    double m_upstreamSum = 0;
    std::uint64_t m_upstreamFailures = 0;
    std::uint64_t m_actions = 0;
    std::uint64_t m_selections = 0;
};

} // namespace kavelo
