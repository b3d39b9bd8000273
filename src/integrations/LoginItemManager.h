#pragma once

namespace kavelo {

// Whether the application starts when the user logs in. Main thread only.
class LoginItemManager
{
public:
    virtual ~LoginItemManager() = default;

    virtual bool isEnabled() = 0;
    // Registers or unregisters the application's login item. A failure is logged and swallowed.
    virtual void setEnabled(bool enabled) = 0;
};

} // namespace kavelo
