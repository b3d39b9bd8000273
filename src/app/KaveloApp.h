#pragma once

#include <QStringList>

namespace kavelo {

// The application entry: one tray-resident instance per user. A second `kavelo [capture|settings]`
// hands its command to the running instance and exits.
class KaveloApp
{
public:
    // True for the commands the application itself takes: none, `capture`, `settings`.
    static bool handles(const QStringList &arguments);
    static int run(int argc, char **argv);
};

} // namespace kavelo
