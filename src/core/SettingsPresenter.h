#pragma once

namespace kavelo {

enum class SettingsSection { general, integrations, usage, about };

// Shows the settings window, creating it on first use.
class SettingsPresenter
{
public:
    virtual ~SettingsPresenter() = default;
    virtual void presentSettings(SettingsSection initialSection, bool replaceContent) = 0;
};

} // namespace kavelo
