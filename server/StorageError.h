#pragma once

#include <stdexcept>
#include <string>

namespace kavelo {

// The database could not be reached or refused a statement; requests answer 503 with it.
class StorageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace kavelo
