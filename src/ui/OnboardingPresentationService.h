#pragma once

#include "core/OnboardingPresenter.h"

#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>

class QObject;
class QQuickItem;
class QQuickWindow;

namespace kavelo {

class DockIconManager;

// The one onboarding window of the process, hosting the Kavelo.Onboarding views. Every
// presentation installs fresh content over a new view model from the factory the composition root
// hands in, so this presenter never chooses a concrete view model. Closing the window (its close
// button or dismissOnboarding) lets the window, its views and the view model go; the next
// presentation makes a new window. Main thread only.
class OnboardingPresentationService : public OnboardingPresenter
{
public:
    using ViewModelFactory = std::function<std::unique_ptr<QObject>()>;

    static constexpr QSize windowSize{350, 450};

    OnboardingPresentationService(ViewModelFactory makeViewModel, std::shared_ptr<DockIconManager> dockIconManager);
    ~OnboardingPresentationService() override;

    void presentOnboarding() override;
    void dismissOnboarding() override;

    // The open window and the view model its views bind to; null when none is open.
    QQuickWindow *onboardingWindow() const;
    QObject *viewModel() const;

private:
    bool installContent();
    void windowClosed();

    ViewModelFactory m_makeViewModel;
    std::shared_ptr<DockIconManager> m_dockIconManager;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_content;
    QPointer<QObject> m_viewModel;
};

} // namespace kavelo
