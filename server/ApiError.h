#pragma once

#include <stdexcept>
#include <string>

namespace kavelo {

// A failure the client caused or must be told about with a specific status (400, 401, 404, 413,
// 429 ...). The message goes into the JSON error body, so it never carries request data.
class ApiError : public std::runtime_error
{
public:
    ApiError(unsigned status, const std::string &message)
        : std::runtime_error(message), m_status(status)
    {
    }
    unsigned status() const { return m_status; }

private:
    unsigned m_status;
};

} // namespace kavelo
