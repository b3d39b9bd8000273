#pragma once

#include <stdexcept>
#include <string>

namespace kavelo {

// An option, environment variable or config-file line that cannot be used; the server does not start.
class SettingsError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace kavelo
