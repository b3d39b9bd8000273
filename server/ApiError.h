#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

namespace kavelo {

// A failure the client caused or must be told about with a specific status (400, 401, 404, 413,
// 429, 503 ...). The message goes into the JSON error body, so it never carries request data. A
// retry time, when given, goes out as Retry-After.
class ApiError : public std::runtime_error
{
public:
    ApiError(unsigned status, const std::string &message, std::chrono::seconds retryAfter = {})
        : std::runtime_error(message), m_status(status), m_retryAfter(retryAfter)
    {
    }
    unsigned status() const { return m_status; }
    std::chrono::seconds retryAfter() const { return m_retryAfter; }

private:
    unsigned m_status;
    std::chrono::seconds m_retryAfter;
};

} // namespace kavelo
