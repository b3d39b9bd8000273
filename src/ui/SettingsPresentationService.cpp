/*
 * Owns at most one settings window, with its container view and four section view models.
 * presentSettings makes the window on demand and installs or keeps content. installContent builds
 * the view models and the view. destroyHosted deletes views before view models. windowClosed hands
 * the window and everything it hosts to a deferred delete, after clearing the members so the next
 * presentation starts from nothing.
 */
#include "ui/SettingsPresentationService.h"

#include "ui/UiLog.h"
#include "ui/WindowHelpers.h"

#include "core/ConsoleLog.h"
#include "core/DockIconManager.h"
#include "core/observeWindowClosingOnce.h"
#include "ui/KaveloAppearance.h"
#include "ui/SharedQmlEngine.h"
#include "ui/settings/SettingsSectionContent.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace kavelo {

SettingsPresentationService::SettingsPresentationService(SectionViewModelFactories factories,
                                                         std::shared_ptr<DockIconManager> dockIconManager)
    : m_factories(std::move(factories))
    , m_dockIconManager(std::move(dockIconManager))
{
}

SettingsPresentationService::~SettingsPresentationService()
{
    // The view goes before the view models it binds to, and the window goes last.
    destroyHosted({m_content, m_viewModels});
    delete m_window.data();
}

QQuickWindow *SettingsPresentationService::settingsWindow() const
{
    return m_window;
}

QQuickItem *SettingsPresentationService::content() const
{
    return m_content;
}

QList<QObject *> SettingsPresentationService::viewModels() const
{
    // An entry already deleted elsewhere shows up as null, since each is read through its
    // QPointer.
    QList<QObject *> viewModels;
    for (const QPointer<QObject> &viewModel : m_viewModels)
        viewModels << viewModel.data();
    return viewModels;
}

void SettingsPresentationService::presentSettings(SettingsSection initialSection, bool replaceContent)
{
    const bool existed = !m_window.isNull();
    if (!existed) {
        m_window = makeFixedSizeWindow(QCoreApplication::translate("kavelo::SettingsPresentationService", "Kavelo Settings"), windowSize);
    }

    // The frame is read before any content is replaced. An open window is set back to it below, so
    // presenting again leaves the window where the user left it.
    const QRect frame = m_window->geometry();
    // An open window keeps the section the user chose, unless the caller wants its section shown.
    if (!m_content || replaceContent) {
        // The members are cleared before anything is installed. If installation fails, m_content
        // stays null, and the next call installs again even without replaceContent.
        destroyHosted({std::exchange(m_content, nullptr), std::exchange(m_viewModels, {})});
        if (!installContent(initialSection)) {
            // Only a window made by this call is deleted. An existing one stays open, now without
            // content.
            if (!existed)
                delete m_window.data();
            return;
        }
    }

    if (existed) {
        m_window->setGeometry(frame);
    } else {
        // The closing observation is attached only when the window is new, so each window gets
        // exactly one.
        centreOnActiveScreen(m_window);
        // The window holds the observation: a window destroyed with the presenter calls nothing.
        observeWindowClosingOnce(m_window, m_window, [this] { windowClosed(); });
    }

    presentInFront(m_window, m_dockIconManager.get());
}

bool SettingsPresentationService::installContent(SettingsSection initialSection)
{
    QQmlComponent *component = SharedQmlEngine::component(QStringLiteral("Kavelo.Settings"),
                                                          QStringLiteral("SettingsContainerView"));
    if (!component)
        return false;

    std::vector<std::unique_ptr<QObject>> viewModels;
    // The factories run in this fixed order, which is what the indexes 0 to 3 in the property map
    // below rely on.
    for (const ViewModelFactory *factory : {&m_factories.makeGeneral, &m_factories.makeIntegrations, &m_factories.makeUsage,
                                            &m_factories.makeAbout}) {
        viewModels.push_back((*factory)());
        // C++ ownership stops the QML engine from deleting view models handed to the view as
        // properties. destroyHosted deletes them instead.
        QQmlEngine::setObjectOwnership(viewModels.back().get(), QQmlEngine::CppOwnership);
    }
    const QVariantMap properties{
        {QStringLiteral("sections"), SettingsSectionContent::sectionList()},
        {QStringLiteral("initialSection"), SettingsSectionContent::forSection(initialSection).rawValue},
        {QStringLiteral("generalViewModel"), QVariant::fromValue(viewModels[0].get())},
        {QStringLiteral("integrationsViewModel"), QVariant::fromValue(viewModels[1].get())},
        {QStringLiteral("usageViewModel"), QVariant::fromValue(viewModels[2].get())},
        {QStringLiteral("aboutViewModel"), QVariant::fromValue(viewModels[3].get())},
    };
    QObject *created = component->createWithInitialProperties(properties);
    auto *item = qobject_cast<QQuickItem *>(created);
    if (!item) {
        logLine(lcUi, QStringLiteral("Failed to create the settings view: %1").arg(component->errorString().trimmed()));
        // If the view fails, the view models are still held by their unique_ptrs and are freed on
        // return.
        delete created;
        return false;
    }
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParentItem(m_window->contentItem());
    item->setSize(windowSize);
    m_content = item;
    // Ownership leaves the unique_ptrs only after the view exists. From here on, destroyHosted is
    // what deletes them.
    for (std::unique_ptr<QObject> &viewModel : viewModels)
        m_viewModels << viewModel.release();
    return true;
}

void SettingsPresentationService::destroyHosted(Hosted hosted)
{
    // The views go before the view models they bind to.
    delete hosted.content.data();
    // A view model already deleted reads as null, and deleting null does nothing.
    for (const QPointer<QObject> &viewModel : hosted.viewModels)
        delete viewModel.data();
}

void SettingsPresentationService::windowClosed()
{
    // Only the presenter refers to the window: once it forgets it, the window and everything it
    // shows go, after the closing event has been handled.
    QPointer<QQuickWindow> window = std::exchange(m_window, nullptr);
    // Clearing the members at once means a presentation made while the close is still being
    // handled creates a fresh window instead of reusing this one.
    Hosted hosted{std::exchange(m_content, nullptr), std::exchange(m_viewModels, {})};
    // The window is the timer's context object. If the window is destroyed before the next turn of
    // the event loop, the call is dropped. The Hosted copy is captured by value, so it no longer
    // depends on the members.
    QTimer::singleShot(0, window, [window, hosted] {
        destroyHosted(hosted);
        delete window.data();
    });
}

} // namespace kavelo
