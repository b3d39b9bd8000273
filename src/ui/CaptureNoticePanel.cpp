#include "ui/CaptureNoticePanel.h"

#include "ui/PanelPlacement.h"

#include <QCoreApplication>

namespace kavelo {

namespace {

// Far enough below the pointer that the cursor does not cover the first line.
constexpr int pointerClearance = 24;

} // namespace

CaptureNoticePanel::CaptureNoticePanel(std::function<void()> onClose)
    : FloatingPanel(onClose)
{
    setTitle(QCoreApplication::translate("kavelo::CaptureNoticePanel", "Kavelo Notice"));
    // The user may be typing elsewhere already: the notice informs, it does not take the keyboard.
    setFlag(Qt::WindowDoesNotAcceptFocus);
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(displayMilliseconds);
    connect(&m_closeTimer, &QTimer::timeout, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
}

QRect CaptureNoticePanel::frameNear(const QSize &size, const QPoint &pointer, const QRect &area)
{
    const QRect below(QPoint(pointer.x() - size.width() / 2, pointer.y() + pointerClearance), size);
    return PanelPlacement::keptInside(below, area);
}

void CaptureNoticePanel::showEvent(QShowEvent *event)
{
    FloatingPanel::showEvent(event);
    m_closeTimer.start();
}

} // namespace kavelo
