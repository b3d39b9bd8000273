#pragma once

#include <stdexcept>
#include <string>

namespace kavelo {

// The model endpoint failed, timed out or answered something that is not a chat completion;
// requests answer 502 with it. Messages never contain the API key or the exchanged bodies.
class UpstreamError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace kavelo
