/*
 * Shows the onboarding window and owns what it hosts: a fixed-size window, a QML view built from
 * the shared engine, and the view model the factory makes for it. presentOnboarding reuses an
 * existing window, keeping its geometry, and replaces its content; a new window is centred and
 * watched for closing. When the window closes, the service drops all three pointers and deletes
 * them on a later event-loop turn, and its destructor deletes whatever it still holds. Views are
 * deleted before their view model.
 */
#include "ui/OnboardingPresentationService.h"

#include "ui/UiLog.h"
#include "ui/WindowHelpers.h"

#include "core/ConsoleLog.h"
#include "core/DockIconManager.h"
#include "core/observeWindowClosingOnce.h"
#include "ui/KaveloAppearance.h"
#include "ui/SharedQmlEngine.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace kavelo {

namespace {

void destroyHosted(QPointer<QQuickItem> content, QPointer<QObject> viewModel)
{
    // The views go before the view model they bind to.
    delete content.data();
    delete viewModel.data();
}

} // namespace

OnboardingPresentationService::OnboardingPresentationService(ViewModelFactory makeViewModel,
                                                             std::shared_ptr<DockIconManager> dockIconManager)
    : m_makeViewModel(std::move(makeViewModel))
    , m_dockIconManager(std::move(dockIconManager))
{
}

OnboardingPresentationService::~OnboardingPresentationService()
{
    destroyHosted(m_content, m_viewModel);
    delete m_window.data();
}

QQuickWindow *OnboardingPresentationService::onboardingWindow() const
{
    return m_window;
}

QObject *OnboardingPresentationService::viewModel() const
{
    return m_viewModel;
}

void OnboardingPresentationService::presentOnboarding()
{
    const bool existed = !m_window.isNull();
    if (!existed) {
        m_window = makeFixedSizeWindow(QCoreApplication::translate("kavelo::OnboardingPresentationService", "Welcome to Kavelo"), windowSize);
    }

    // The frame is read before the content is swapped, so a reused window is put back at the same
    // geometry once the new content is installed.
    const QRect frame = m_window->geometry();
    destroyHosted(m_content, m_viewModel);
    if (!installContent()) {
        // A window created just for this call is deleted on failure; an existing one stays open,
        // now without content.
        if (!existed)
            delete m_window.data();
        return;
    }

    if (existed) {
        m_window->setGeometry(frame);
    } else {
        centreOnActiveScreen(m_window);
        // The window holds the observation: a window destroyed with the presenter calls nothing.
        observeWindowClosingOnce(m_window, m_window, [this] { windowClosed(); });
    }

    presentInFront(m_window, m_dockIconManager.get());
}

void OnboardingPresentationService::dismissOnboarding()
{
    if (m_window)
        m_window->close();
}

bool OnboardingPresentationService::installContent()
{
    QQmlComponent *component = SharedQmlEngine::component(QStringLiteral("Kavelo.Onboarding"),
                                                          QStringLiteral("OnboardingContainerView"));
    if (!component)
        return false;
    std::unique_ptr<QObject> viewModel = m_makeViewModel();
    // The view model goes in as an initial property, so the view's bindings see it from the start;
    // the unique_ptr still deletes it if creation fails.
    QObject *created = component->createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(viewModel.get())}});
    auto *item = qobject_cast<QQuickItem *>(created);
    if (!item) {
        logLine(lcUi,
                QStringLiteral("Failed to create the onboarding view: %1").arg(component->errorString().trimmed()));
        delete created;
        return false;
    }
    // C++ ownership stops QML's garbage collector from deleting the view or the view model;
    // destroyHosted deletes both instead.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(viewModel.get(), QQmlEngine::CppOwnership);
    item->setParentItem(m_window->contentItem());
    item->setSize(windowSize);
    m_content = item;
    m_viewModel = viewModel.release();
    return true;
}

void OnboardingPresentationService::windowClosed()
{
    // Only the presenter refers to the window: once it forgets it, the window and everything it
    // shows go, after the closing event has been handled.
    QPointer<QQuickWindow> window = std::exchange(m_window, nullptr);
    QPointer<QQuickItem> content = std::exchange(m_content, nullptr);
    QPointer<QObject> viewModel = std::exchange(m_viewModel, nullptr);
    // Deferring the deletion lets the closing event finish being handled before the window it
    // belongs to is deleted.
    QTimer::singleShot(0, window, [window, content, viewModel] {
        destroyHosted(content, viewModel);
        delete window.data();
    });
}

} // namespace kavelo
