#pragma once

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kavelo {

// Where the running instance listens: in the user's runtime directory, or a per-user name in /tmp
// where the session has none. Plain C++ so that the launcher, which must start in a few
// milliseconds, shares the rule with the application without loading Qt.
inline std::string instanceSocketPath()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime && *runtime && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode))
        return std::string(runtime) + "/kavelo.socket";
    return "/tmp/kavelo-" + std::to_string(::getuid()) + ".socket";
}

} // namespace kavelo
