#pragma once

namespace kavelo {

// The application updater as the menu and the About settings see it: a check the user asked for.
// The updater reports the outcome in its own interface. Main thread only.
class AppUpdater
{
public:
    virtual ~AppUpdater() = default;

    virtual void checkForUpdates() = 0;
};

} // namespace kavelo
