#pragma once

#include <QStringList>

namespace kavelo {

// The `kavelo <command>` entry points that run in their own process (recognition, codes, AI
// commands, usage, one-shot capture). Commands that steer the running tray application
// (`capture`, `settings`) are not handled here but by the application itself.
class CommandLine
{
public:
    // True when the arguments (without the program name) name a command that runs here.
    static bool handles(const QStringList &arguments);
    // Runs the command and returns the process exit status: 0 success, 1 the operation reported
    // a failure (its message on stderr), 2 bad arguments or an unreadable input.
    static int run(int argc, char **argv);

    static QString usage();
};

} // namespace kavelo
