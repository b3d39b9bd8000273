#pragma once

#include "ui/SettingsPresenter.h"

namespace kavelo {

// The one settings window of the process. The window's views arrive with the settings screens;
// until then a request is answered with a line that says so.
class SettingsPresentationService : public SettingsPresenter
{
public:
    void presentSettings(SettingsSection initialSection, bool replaceContent) override;
};

} // namespace kavelo
