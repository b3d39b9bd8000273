#pragma once

#include "integrations/LoginItemManager.h"
#include "platform/xdg/XdgAutostartEntry.h"

namespace kavelo {

// LoginItemManager as the XDG autostart entry "kavelo.desktop", which desktop sessions start at
// login. Main thread only; no state beyond the entry's location.
class LoginItemManagementService final : public LoginItemManager
{
public:
    // `program`: the command the entry starts (the `kavelo` launcher); empty means this process's
    // own executable. The entry carries the application's icon.
    explicit LoginItemManagementService(QString program = {});

    bool isEnabled() override;
    void setEnabled(bool enabled) override;

private:
    XdgAutostartEntry m_entry;
};

} // namespace kavelo
