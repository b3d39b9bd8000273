#include "ui/ScreenshotProcessingPanel.h"

#include "ui/PanelPlacement.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QTimer>

namespace kavelo {

ScreenshotProcessingPanel::ScreenshotProcessingPanel(std::shared_ptr<QObject> viewModel, std::function<void()> onClose)
    : FloatingPanel(std::move(onClose))
    , m_viewModel(std::move(viewModel))
{
    setTitle(QCoreApplication::translate("kavelo::ScreenshotProcessingPanel", "Kavelo"));
}

ScreenshotProcessingPanel::~ScreenshotProcessingPanel()
{
    destroyContent();
    m_viewModel.reset();
}

void ScreenshotProcessingPanel::scheduleRefit()
{
    if (m_refitScheduled)
        return;
    m_refitScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_refitScheduled = false;
        refit();
    });
}

void ScreenshotProcessingPanel::scheduleRecentre()
{
    QTimer::singleShot(0, this, [this] { recentre(); });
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
