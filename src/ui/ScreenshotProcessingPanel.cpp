#include "ui/ScreenshotProcessingPanel.h"

#include "ui/PanelPlacement.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QQuickItem>
#include <QTimer>

namespace kavelo {

ScreenshotProcessingPanel::ScreenshotProcessingPanel(std::function<void()> onClose)
    : FloatingPanel(std::move(onClose))
{
    setTitle(QCoreApplication::translate("kavelo::ScreenshotProcessingPanel", "Kavelo"));
}

ScreenshotProcessingPanel::~ScreenshotProcessingPanel()
{
    destroyContent();
    m_viewModel.reset();
    m_idleViewModel.reset();
}

bool ScreenshotProcessingPanel::host(std::shared_ptr<QObject> viewModel, QQmlComponent *component,
                                     const QVariantMap &initialProperties)
{
    release();
    // A fade that was still running when the previous capture went would go on dimming this one.
    const QList<QAbstractAnimation *> animations = findChildren<QAbstractAnimation *>(Qt::FindDirectChildrenOnly);
    for (QAbstractAnimation *animation : animations)
        animation->stop();
    setOpacity(1.0);
    contentItem()->setOpacity(1.0); // where the view fades inside the window (Wayland)
    m_viewModel = std::move(viewModel);
    if (m_idleViewModel && content() && component == m_viewComponent) {
        content()->setProperty("viewModel", QVariant::fromValue(m_viewModel.get()));
        // Positioners lay out when the window polishes them before its next frame: until then the
        // kept view reports the idle view model's size, and the panel would be placed by it.
        polishTree(content());
        return true;
    }
    detachContent();
    m_viewComponent = nullptr;
    if (!setContent(component, initialProperties)) {
        m_viewModel.reset();
        return false;
    }
    m_viewComponent = component;
    return true;
}

void ScreenshotProcessingPanel::release()
{
    QQuickItem *view = content();
    if (view && m_idleViewModel) {
        // Every binding of the view moves to the idle view model here; the capture's may still be
        // on the stack below (a handler of the view that closed the panel) and goes when a deleted
        // view would have gone: with a deferred delete, never inside a nested wait.
        if (m_viewModel) {
            view->setProperty("viewModel", QVariant::fromValue(m_idleViewModel.get()));
            auto *holder = new QObject;
            connect(holder, &QObject::destroyed, [viewModel = std::move(m_viewModel)] {});
            holder->deleteLater();
        }
        // The keys go nowhere until the next capture's view gives the focus to one of its parts:
        // an item of this one (a field, a button reached with Tab) would otherwise still hold it.
        for (QQuickItem *item = activeFocusItem(); item && item != contentItem(); item = item->parentItem())
            item->setFocus(false);
    } else {
        // The view goes on the next turn of the event loop; the view model is let go only once the
        // view is gone, so that no binding of the view ever sees it half-destroyed or missing.
        detachContent();
        m_viewComponent = nullptr;
        if (view && m_viewModel)
            connect(view, &QObject::destroyed, [viewModel = std::move(m_viewModel)] {});
    }
    m_viewModel.reset();
    m_refitScheduled = false;
    m_placementArea = QRect();
}

void ScreenshotProcessingPanel::polishTree(QQuickItem *item)
{
    // Children first: their sizes are what their parents lay out.
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        polishTree(child);
    item->ensurePolished();
}

void ScreenshotProcessingPanel::keepViewOnHostedModel()
{
    if (content() && m_viewModel)
        m_idleViewModel = std::move(m_viewModel);
    m_viewModel.reset();
}

void ScreenshotProcessingPanel::scheduleRefit()
{
    if (m_refitScheduled)
        return;
    m_refitScheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_refitScheduled)
            return;
        m_refitScheduled = false;
        refit();
    });
}

void ScreenshotProcessingPanel::scheduleRecentre()
{
    QTimer::singleShot(0, this, [this, hosted = QPointer<QQuickItem>(content())] {
        // Only for the view it was asked for: a capture released meanwhile has nothing to centre.
        if (hosted && hosted == content())
            recentre();
    });
}

void ScreenshotProcessingPanel::refit()
{
    const int fittingHeight = fittingSize().height();
    if (fittingHeight <= 0 || fittingHeight == height())
        return;
    // Qt's y grows downwards: keeping the window's y keeps its top edge, unless the grown panel
    // would reach past the bottom of its screen.
    setGeometry(PanelPlacement::refitted(geometry(), fittingHeight, m_placementArea));
}

void ScreenshotProcessingPanel::recentre()
{
    const QSize fitting = fittingSize();
    if (fitting.isEmpty() || fitting == size())
        return;
    setGeometry(PanelPlacement::recentred(geometry(), fitting, m_placementArea));
}

} // namespace kavelo
