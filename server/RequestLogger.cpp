/*
 * Formats request and note lines as single-line JSON objects stamped with UTC time, and passes
 * them to a sink or to standard output.
 */
#include "server/RequestLogger.h"

#include <boost/json.hpp>

#include <cstdio>
#include <ctime>

namespace kavelo {

namespace {

// Builds a UTC stamp to the second with strftime, then appends the millisecond remainder of the
// epoch time and a Z into the same buffer.
std::string timestamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const auto length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03dZ", int(millis));
    return text;
}

} // namespace

RequestLogger::RequestLogger(Sink sink)
    : m_sink(std::move(sink))
{
}

void RequestLogger::log(const RequestLogEntry &entry)
{
    boost::json::object line;
    line["time"] = timestamp();
    line["method"] = entry.method;
    // Paths are client text: keep them short so a silly request cannot flood the log.
    line["path"] = entry.path.size() > 200 ? entry.path.substr(0, 200) + "..." : entry.path;
    line["status"] = entry.status;
    line["durationUs"] = std::chrono::duration_cast<std::chrono::microseconds>(entry.duration).count();
    // Empty optional fields are left out of the line rather than written as empty strings.
    if (!entry.device.empty())
        line["device"] = entry.device;
    if (!entry.client.empty())
        line["client"] = entry.client;
    if (!entry.error.empty())
        line["error"] = entry.error;
    write(boost::json::serialize(line));
}

void RequestLogger::note(std::string_view message)
{
    boost::json::object line;
    line["time"] = timestamp();
    line["message"] = message;
    write(boost::json::serialize(line));
}

void RequestLogger::write(const std::string &line)
{
    // The mutex guards only the standard-output path; a sink is called without it, so concurrent
    // log calls reach the sink concurrently.
    if (m_sink) {
        m_sink(line);
        return;
    }
    std::lock_guard lock(m_mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Flushing after each line makes it visible at once, even when standard output is a pipe or a
    // file.
    std::fflush(stdout);
}

} // namespace kavelo
