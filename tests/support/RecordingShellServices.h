#pragma once

#include "core/AppUpdater.h"
#include "core/SettingsPresenter.h"

#include <QList>

#include <utility>

namespace kavelo::test {

// Records each request to show settings: the section and whether it replaced what was shown.
struct RecordingSettingsPresenter : SettingsPresenter
{
    QList<std::pair<SettingsSection, bool>> presentations;
    void presentSettings(SettingsSection initialSection, bool replaceContent) override
    {
        presentations.append({initialSection, replaceContent});
    }
};

// Counts the update checks asked of it; checks nothing.
struct CountingUpdater : AppUpdater
{
    int checks = 0;
    void checkForUpdates() override { ++checks; }
};

} // namespace kavelo::test
