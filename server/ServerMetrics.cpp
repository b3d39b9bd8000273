/*
 * Keeps the server's Prometheus counters behind one mutex. countRequest, observeUpstream and
 * countUnit each update their fields under the mutex, and render takes the same lock to print them
 * in the text exposition format. The three connection and memory gauges are atomics that render
 * reads with load, so their values are not captured together with the locked counters.
 */
#include "server/ServerMetrics.h"

#include <cstdio>

namespace kavelo {

std::string_view ServerMetrics::routeLabel(std::string_view path)
{
    // Matching is exact, so "/register/" yields "other". Returning known stays valid after the
    // call because it views a string literal.
    for (std::string_view known : {"/register", "/assist", "/usage", "/healthz", "/readyz"}) {
        if (path == known)
            return known;
    }
    return "other";
}

void ServerMetrics::countRequest(std::string_view path, unsigned status)
{
    std::lock_guard lock(m_mutex);
    // Each distinct pair of label and status becomes its own series. The label is bounded by
    // routeLabel, but status is whatever the caller passes.
    ++m_requests[{std::string(routeLabel(path)), status}];
}

void ServerMetrics::observeUpstream(std::chrono::steady_clock::duration took, bool succeeded)
{
    const double seconds = std::chrono::duration<double>(took).count();
    std::lock_guard lock(m_mutex);
    // Buckets are cumulative. An answer of 0.3 s increments the six buckets from 0.5 to 30. One
    // over 30 s increments none of them but still reaches the +Inf line through m_upstreamCount.
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
        if (seconds <= kBuckets[i])
            ++m_upstreamBuckets[i];
    }
    ++m_upstreamCount;
    m_upstreamSum += seconds;
    if (!succeeded)
        ++m_upstreamFailures;
}

void ServerMetrics::countUnit(UsageKind kind)
{
    std::lock_guard lock(m_mutex);
    // Any kind other than UsageKind::action is counted as a selection.
    ++(kind == UsageKind::action ? m_actions : m_selections);
}

std::string ServerMetrics::render() const
{
    std::string text;
    auto line = [&text](const std::string &content) {
        text += content;
        text += '\n';
    };
    auto number = [](double value) {
        char buffer[32];
        // %g prints 1.0 as "1" and 0.005 as "0.005", and it gives the sum six significant digits.
        std::snprintf(buffer, sizeof buffer, "%g", value);
        return std::string(buffer);
    };
    std::lock_guard lock(m_mutex);
    line("# HELP kavelo_requests_total HTTP requests answered, by route and status.");
    line("# TYPE kavelo_requests_total counter");
    // std::map iterates in key order, so these lines come sorted by route, then by numeric status.
    for (const auto &[key, count] : m_requests)
        line("kavelo_requests_total{route=\"" + key.first + "\",status=\"" + std::to_string(key.second) + "\"} "
             + std::to_string(count));
    line("# HELP kavelo_upstream_seconds Time the model endpoint took to answer.");
    line("# TYPE kavelo_upstream_seconds histogram");
    for (std::size_t i = 0; i < kBuckets.size(); ++i)
        line("kavelo_upstream_seconds_bucket{le=\"" + number(kBuckets[i]) + "\"} "
             + std::to_string(m_upstreamBuckets[i]));
    line("kavelo_upstream_seconds_bucket{le=\"+Inf\"} " + std::to_string(m_upstreamCount));
    line("kavelo_upstream_seconds_sum " + number(m_upstreamSum));
    line("kavelo_upstream_seconds_count " + std::to_string(m_upstreamCount));
    line("# HELP kavelo_upstream_failures_total Model calls that brought no usable answer.");
    line("# TYPE kavelo_upstream_failures_total counter");
    line("kavelo_upstream_failures_total " + std::to_string(m_upstreamFailures));
    line("# HELP kavelo_units_used_total Usage units committed for delivered answers, by kind.");
    line("# TYPE kavelo_units_used_total counter");
    line("kavelo_units_used_total{kind=\"action\"} " + std::to_string(m_actions));
    line("kavelo_units_used_total{kind=\"selection\"} " + std::to_string(m_selections));
    line("# HELP kavelo_open_connections Client connections open now.");
    line("# TYPE kavelo_open_connections gauge");
    line("kavelo_open_connections " + std::to_string(openConnections.load()));
    line("# HELP kavelo_refused_connections_total Connections closed at once for being over a limit.");
    line("# TYPE kavelo_refused_connections_total counter");
    line("kavelo_refused_connections_total " + std::to_string(refusedConnections.load()));
    line("# HELP kavelo_body_bytes_held Request body bytes held in memory now.");
    line("# TYPE kavelo_body_bytes_held gauge");
    line("kavelo_body_bytes_held " + std::to_string(bodyBytesHeld.load()));
    return text;
}

} // namespace kavelo
