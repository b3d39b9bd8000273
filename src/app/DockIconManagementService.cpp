/*
 * Keeps the activation policy regular while a window passed to showDockIcon is still open or
 * visibility is forced, and accessory otherwise. Windows are held as QPointer guards, so destroyed
 * ones read as null, and each window is observed for closing once. Every close and every change of
 * the force flag recomputes the policy, and setActivationPolicy emits only on a real change.
 */
#include "app/DockIconManagementService.h"

#include "core/observeWindowClosingOnce.h"

namespace kavelo {

DockIconManagementService::DockIconManagementService(QObject *parent)
    : QObject(parent)
{
}

DockIconManagementService::~DockIconManagementService() = default;

QList<QWindow *> DockIconManagementService::observedWindows() const
{
    QList<QWindow *> windows;
    for (const QPointer<QWindow> &window : m_observedWindows) {
        if (window)
            windows.append(window.data());
    }
    return windows;
}

void DockIconManagementService::showDockIcon(QWindow *window)
{
    // A window already observed is not added twice, yet the policy still turns regular, even for a
    // null window.
    if (window && !observedWindows().contains(window)) {
        m_observedWindows.append(window);
        // The observation dies with this service (its context), so it never calls a dead manager.
        observeWindowClosingOnce(window, this, [this, window] { windowClosed(window); });
    }
    setActivationPolicy(ActivationPolicy::regular);
}

void DockIconManagementService::windowClosed(QWindow *window)
{
    // A destroyed window has already cleared its guard, so null entries go with it.
    m_observedWindows.removeIf([window](const QPointer<QWindow> &observed) {
        return observed.isNull() || observed.data() == window;
    });
    // With forcing on, the policy stays regular after the last window closes.
    if (m_observedWindows.isEmpty() && !m_shouldForceDockIconVisibility)
        setActivationPolicy(ActivationPolicy::accessory);
}

void DockIconManagementService::setShouldForceDockIconVisibility(bool force)
{
    if (m_shouldForceDockIconVisibility != force) {
        m_shouldForceDockIconVisibility = force;
        Q_EMIT shouldForceDockIconVisibilityChanged();
    }
    // Reapplied even when the flag did not change; turning forcing off while windows are open
    // leaves the policy regular.
    if (force)
        setActivationPolicy(ActivationPolicy::regular);
    else if (observedWindows().isEmpty())
        setActivationPolicy(ActivationPolicy::accessory);
}

void DockIconManagementService::setActivationPolicy(ActivationPolicy policy)
{
    if (m_activationPolicy == policy)
        return;
    m_activationPolicy = policy;
    Q_EMIT activationPolicyChanged(policy);
    Q_EMIT isDockIconVisibleChanged();
}

} // namespace kavelo
