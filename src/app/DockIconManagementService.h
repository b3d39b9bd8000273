#pragma once

#include "core/DockIconManager.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWindow>

namespace kavelo {

// DockIconManager for the Linux desktop. The activation policy is the state it keeps: regular while
// an observed window is open or the updater forces it, accessory otherwise. Windows shown through
// showDockIcon are ordinary top-level windows, which desktops list in the taskbar; anything else
// that should follow the policy (the updater's window) binds to isDockIconVisible. One shared
// instance, built by the composition root; main thread only.
class DockIconManagementService : public QObject, public DockIconManager
{
    Q_OBJECT
    Q_PROPERTY(bool isDockIconVisible READ isDockIconVisible NOTIFY isDockIconVisibleChanged FINAL)
    Q_PROPERTY(bool shouldForceDockIconVisibility READ shouldForceDockIconVisibility
                   WRITE setShouldForceDockIconVisibility NOTIFY shouldForceDockIconVisibilityChanged FINAL)

public:
    // Starts as accessory, the policy of a tray application at launch.
    explicit DockIconManagementService(QObject *parent = nullptr);
    ~DockIconManagementService() override;

    void showDockIcon(QWindow *window) override;
    bool shouldForceDockIconVisibility() const override { return m_shouldForceDockIconVisibility; }
    void setShouldForceDockIconVisibility(bool force) override;
    ActivationPolicy activationPolicy() const override { return m_activationPolicy; }

    bool isDockIconVisible() const { return m_activationPolicy == ActivationPolicy::regular; }
    // The windows that keep the application in the taskbar, each once; closed ones are gone.
    QList<QWindow *> observedWindows() const;

Q_SIGNALS:
    void isDockIconVisibleChanged();
    void shouldForceDockIconVisibilityChanged();
    void activationPolicyChanged(kavelo::ActivationPolicy policy);

private:
    void windowClosed(QWindow *window);
    void setActivationPolicy(ActivationPolicy policy);

    QList<QPointer<QWindow>> m_observedWindows;
    bool m_shouldForceDockIconVisibility = false;
    ActivationPolicy m_activationPolicy = ActivationPolicy::accessory;
};

} // namespace kavelo
