/*
 * Keeps one fixed-size Quick window in step with an updater view model. The window is built the
 * first time the updater's interface should show, from a shared QML component, and is brought to
 * the front whenever the updater asks. It closes when the updater stops showing its interface.
 * m_closingOurselves tells a close made here apart from one made by the user, and only the user's
 * close calls dismiss() on the updater. The window and its content are held through QPointer, so
 * each use checks them for null.
 */
#include "ui/UpdaterWindow.h"

#include "core/ConsoleLog.h"
#include "core/observeWindowClosingOnce.h"
#include "ui/SharedQmlEngine.h"
#include "ui/UiLog.h"
#include "ui/WindowHelpers.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace kavelo {

namespace {

const QSize windowSize(400, 280);

} // namespace

UpdaterWindow::UpdaterWindow(UpdaterViewModel *updater, QObject *parent)
    : QObject(parent)
    , m_updater(updater)
{
    connect(updater, &UpdaterViewModel::isShowingInterfaceChanged, this, &UpdaterWindow::interfaceShowingChanged);
    connect(updater, &UpdaterViewModel::interfaceActivationRequested, this, &UpdaterWindow::bringToFront);
    // The signal reports only later changes, so an updater that is already showing gets its window
    // here, at construction.
    if (updater->isShowingInterface())
        interfaceShowingChanged();
}

UpdaterWindow::~UpdaterWindow()
{
    // Set before the teardown so that any closing reported while the window is destroyed counts as
    // ours and does not dismiss the updater.
    m_closingOurselves = true;
    delete m_content.data();
    delete m_window.data();
}

QWindow *UpdaterWindow::window() const
{
    // A hidden window counts as closed, so callers get null both before the first creation and
    // after any close.
    return m_window && m_window->isVisible() ? m_window.data() : nullptr;
}

void UpdaterWindow::interfaceShowingChanged()
{
    if (m_updater && m_updater->isShowingInterface())
        bringToFront();
    else
        closeWindow();
}

void UpdaterWindow::bringToFront()
{
    if (!m_updater || !m_updater->isShowingInterface())
        return;
    // If creation fails (no component, or a root that is not a QQuickItem), m_window stays null
    // and nothing is shown.
    if (!m_window && !createWindow())
        return;
    // Centring and the close observer are set up only when the window goes from hidden to shown.
    // Repeated activation requests while it is open therefore neither move it nor add observers.
    if (!m_window->isVisible()) {
        centreOnActiveScreen(m_window);
        // The user closing the window ends the update session; closing it ourselves (the updater
        // is done) must not report back.
        observeWindowClosingOnce(m_window, this, [this] {
            if (!m_closingOurselves && m_updater)
                m_updater->dismiss();
        });
    }
    // The updater keeps the taskbar entry itself while its interface shows.
    presentInFront(m_window, nullptr);
}

bool UpdaterWindow::createWindow()
{
    QQmlComponent *component = SharedQmlEngine::component(QStringLiteral("Kavelo.StatusBar"), QStringLiteral("UpdaterView"));
    if (!component)
        return false;
    // The view gets the updater as its initial "updater" property, so its bindings see it from
    // their first evaluation.
    QObject *created = component->createWithInitialProperties({{QStringLiteral("updater"), QVariant::fromValue<QObject *>(m_updater.data())}});
    auto *item = qobject_cast<QQuickItem *>(created);
    if (!item) {
        logLine(lcUi, QStringLiteral("Failed to create the update view: %1").arg(component->errorString().trimmed()));
        delete created;
        return false;
    }
    // Keeps the QML engine from collecting the item; the destructor deletes it instead.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    m_window = makeFixedSizeWindow(QCoreApplication::translate("kavelo::UpdaterWindow", "Software Update"), windowSize);
    item->setParentItem(m_window->contentItem());
    item->setSize(windowSize);
    m_content = item;
    return true;
}

void UpdaterWindow::closeWindow()
{
    if (!m_window || !m_window->isVisible())
        return;
    // The flag brackets close() so that an observer running inside close() sees a close we made
    // and does not dismiss the updater.
    m_closingOurselves = true;
    m_window->close();
    m_closingOurselves = false;
}

} // namespace kavelo
