#pragma once

#include "ui/FloatingPanel.h"

#include <QRect>

#include <memory>

namespace kavelo {

// The floating window of one capture: hosts ScreenshotProcessingContainerView over the capture's
// view model and owns that view model, so that closing the panel releases it. Its height follows
// the view: when the view asks for another height the panel grows or shrinks downwards, the top
// edge staying where the user sees it. Main thread; owned by the surface presenter.
class ScreenshotProcessingPanel : public FloatingPanel
{
    Q_OBJECT

public:
    ScreenshotProcessingPanel(std::shared_ptr<QObject> viewModel, std::function<void()> onClose);
    ~ScreenshotProcessingPanel() override;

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
