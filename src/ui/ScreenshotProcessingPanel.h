#pragma once

#include "ui/FloatingPanel.h"

#include <QRect>

#include <memory>

namespace kavelo {

// The floating window of the processing panel: hosts ScreenshotProcessingContainerView over one
// capture's view model at a time and owns that view model while it does, so that releasing the
// capture releases it. The window itself outlives the captures: making a window (and its scene
// graph) for every capture cost the first frame of each panel, so one window is made while the
// application is idle and shown again for every capture. Once it has an idle view model to rest
// on, its view is kept as well: between captures the view shows the idle view model, and the next
// capture only hands it its own (making the view anew was most of what remained before the first
// frame). Its height follows the view: when the view asks for another height the panel grows or
// shrinks downwards, the top edge staying where the user sees it. Main thread; owned by the surface
// presenter.
class ScreenshotProcessingPanel : public FloatingPanel
{
    Q_OBJECT

public:
    explicit ScreenshotProcessingPanel(std::function<void()> onClose);
    ~ScreenshotProcessingPanel() override;

    // Shows nothing yet: gives the kept view (made from `component`) this capture's `viewModel`,
    // or makes the view over it, replacing any earlier one. False (after logging) when the view
    // cannot be made; the panel then hosts nothing.
    bool host(std::shared_ptr<QObject> viewModel, QQmlComponent *component, const QVariantMap &initialProperties);
    // Lets go of the capture and undoes whatever it changed on the window (a fade, a move). The
    // kept view turns to the idle view model at once; without one the view goes. The capture's
    // view model goes on the next turn (or after its view), as the release may come from one of
    // the view's own handlers. The window stays for the next capture.
    void release();
    // The hosted view model becomes the one the view rests on between captures, and the view is
    // kept from now on.
    void keepViewOnHostedModel();
    QObject *viewModel() const { return m_viewModel.get(); }

    // Fits the height to the view on the next turn of the event loop, once QML has laid itself
    // out; several requests in one turn fit once.
    void scheduleRefit();
    // After the first layout: takes the view's full size, keeping the horizontal centre and the top
    // edge.
    void scheduleRecentre();
    // The area every card stays inside as the panel grows: the selection's screen without the
    // desktop's bars. Empty: no limit.
    void setPlacementArea(const QRect &area) { m_placementArea = area; }
    QRect placementArea() const { return m_placementArea; }

private:
    void refit();
    void recentre();
    static void polishTree(QQuickItem *item);

    std::shared_ptr<QObject> m_viewModel;
    // What the kept view shows between captures; none: the view is made for each capture.
    std::shared_ptr<QObject> m_idleViewModel;
    QQmlComponent *m_viewComponent = nullptr;
    bool m_refitScheduled = false;
    QRect m_placementArea;
};

} // namespace kavelo
