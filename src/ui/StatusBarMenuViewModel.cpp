/*
 * Forwards the tray menu's entries to the settings presenter and the updater, and runs a quit
 * action that is fixed at construction.
 */
#include "ui/StatusBarMenuViewModel.h"

#include <QCoreApplication>

namespace kavelo {

// An empty `quit` is replaced by a lambda that calls QCoreApplication::quit(), so m_quit always
// holds a target and quit() never calls an empty std::function.
StatusBarMenuViewModel::StatusBarMenuViewModel(QString currenApplicationVersion,
                                               std::shared_ptr<SettingsPresenter> settingsPresenter,
                                               std::shared_ptr<AppUpdater> appUpdater, std::function<void()> quit,
                                               QObject *parent)
    : QObject(parent)
    , m_currenApplicationVersion(std::move(currenApplicationVersion))
    , m_settingsPresenter(std::move(settingsPresenter))
    , m_appUpdater(std::move(appUpdater))
    , m_quit(quit ? std::move(quit) : std::function<void()>([] { QCoreApplication::quit(); }))
{
}

StatusBarMenuViewModel::~StatusBarMenuViewModel() = default;

void StatusBarMenuViewModel::openSettings()
{
    // The second argument differs from openAbout(), which passes true.
    m_settingsPresenter->presentSettings(SettingsSection::general, false);
}

void StatusBarMenuViewModel::openAbout()
{
    m_settingsPresenter->presentSettings(SettingsSection::about, true);
}

void StatusBarMenuViewModel::checkForUpdates()
{
    // The updater's own window comes to the front (taking focus) as it shows.
    m_appUpdater->checkForUpdates();
}

void StatusBarMenuViewModel::quit()
{
    m_quit();
}

} // namespace kavelo
