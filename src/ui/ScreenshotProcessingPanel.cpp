#include "ui/ScreenshotProcessingPanel.h"

#include <QQuickItem>
#include <QTimer>

namespace kavelo {

ScreenshotProcessingPanel::ScreenshotProcessingPanel(std::shared_ptr<QObject> viewModel, std::function<void()> onClose)
    : FloatingPanel(std::move(onClose))
    , m_viewModel(std::move(viewModel))
{
    setTitle(QStringLiteral("Kavelo"));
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
    // Qt's y grows downwards: keeping the window's y keeps its top edge.
    setGeometry(x(), y(), width(), fittingHeight);
}

void ScreenshotProcessingPanel::recentre()
{
    const QSize fitting = fittingSize();
    if (fitting.isEmpty() || fitting == size())
        return;
    const int centreX = x() + width() / 2;
    setGeometry(centreX - fitting.width() / 2, y(), fitting.width(), fitting.height());
}

} // namespace kavelo
