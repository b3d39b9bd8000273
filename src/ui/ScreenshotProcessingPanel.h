#pragma once

#include "ui/FloatingPanel.h"

#include <QRect>

#include <memory>

namespace kavelo {

// The floating window of the processing panel: hosts ScreenshotProcessingContainerView over one
// capture's view model at a time and owns that view model while it does, so that releasing the
// capture releases it. The window itself outlives the captures: making a window (and its scene
// graph) for every capture cost the first frame of each panel, so one window is made while the
// application is idle and shown again for every capture with a view of its own. Its height
// follows the view: when the view asks for another height the panel grows or shrinks downwards,
// the top edge staying where the user sees it. Main thread; owned by the surface presenter.
class ScreenshotProcessingPanel : public FloatingPanel
{
    Q_OBJECT

public:
    explicit ScreenshotProcessingPanel(std::function<void()> onClose);
    ~ScreenshotProcessingPanel() override;

    // Shows nothing yet: makes the view of this capture over `viewModel`, replacing any earlier
    // one. False (after logging) when the view cannot be made; the panel then hosts nothing.
    bool host(std::shared_ptr<QObject> viewModel, QQmlComponent *component, const QVariantMap &initialProperties);
    // Lets go of the capture: the view goes (on the next turn, as the release may come from one
    // of its own handlers), then the view model, and whatever the last capture changed on the
    // window (a fade, a move) is undone. The window stays for the next capture.
    void release();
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

    std::shared_ptr<QObject> m_viewModel;
    bool m_refitScheduled = false;
    QRect m_placementArea;
};

} // namespace kavelo
