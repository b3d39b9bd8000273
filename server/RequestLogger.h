#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace kavelo {

struct RequestLogEntry
{
    std::string method;
    std::string path;  // without the query
    unsigned status = 0;
    std::chrono::steady_clock::duration duration{};
    std::string device; // public id, empty when the request carried no valid token
    std::string client;
    std::string error;  // our own short reason for 5xx answers
};

// One JSON line per request. Only the fields above ever reach it: no token, key or body.
class RequestLogger
{
public:
    using Sink = std::function<void(std::string_view line)>;

    // Without a sink, lines go to standard output.
    explicit RequestLogger(Sink sink = {});

    void log(const RequestLogEntry &entry);
    void note(std::string_view message); // start-up and shutdown lines

private:
    void write(const std::string &line);

    Sink m_sink;
    std::mutex m_mutex;
};

} // namespace kavelo
