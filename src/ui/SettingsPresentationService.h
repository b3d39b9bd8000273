#pragma once

#include "core/SettingsPresenter.h"

#include <QList>
#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>

class QObject;
class QQuickItem;
class QQuickWindow;

namespace kavelo {

class DockIconManager;

// The one settings window of the process, hosting the Kavelo.Settings views. The sections' view
// models come from the factories the composition root hands in, all made anew whenever the content
// is installed, so this presenter never chooses a concrete view model. Closing the window lets the
// window, its views and their view models go; the next presentation makes a new window. Main
// thread only.
class SettingsPresentationService : public SettingsPresenter
{
public:
    using ViewModelFactory = std::function<std::unique_ptr<QObject>()>;
    struct SectionViewModelFactories
    {
        ViewModelFactory makeGeneral;
        ViewModelFactory makeIntegrations;
        ViewModelFactory makeUsage;
        ViewModelFactory makeAbout;
    };

    static constexpr QSize windowSize{560, 540};

    SettingsPresentationService(SectionViewModelFactories factories, std::shared_ptr<DockIconManager> dockIconManager);
    ~SettingsPresentationService() override;

    void presentSettings(SettingsSection initialSection, bool replaceContent) override;

    // The open window and its container view; null when none is open.
    QQuickWindow *settingsWindow() const;
    QQuickItem *content() const;
    // The view models the current content binds to, in the order General, Integrations, Usage,
    // About, Linear connect.
    QList<QObject *> viewModels() const;

private:
    struct Hosted
    {
        QPointer<QQuickItem> content;
        QList<QPointer<QObject>> viewModels;
    };

    bool installContent(SettingsSection initialSection);
    void windowClosed();
    static void destroyHosted(Hosted hosted);

    SectionViewModelFactories m_factories;
    std::shared_ptr<DockIconManager> m_dockIconManager;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_content;
    QList<QPointer<QObject>> m_viewModels;
};

} // namespace kavelo
