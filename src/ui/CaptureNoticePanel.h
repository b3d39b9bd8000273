#pragma once

#include "ui/FloatingPanel.h"

#include <QTimer>

namespace kavelo {

// A short message about a capture that could not be taken (CaptureNoticeView), shown next to the
// pointer on the screen where the selection ended, where the user is looking. It takes no keyboard
// focus and closes by itself after `displayMilliseconds`, on a click, or when the next capture
// starts. Main thread; owned by the surface presenter.
class CaptureNoticePanel : public FloatingPanel
{
    Q_OBJECT

public:
    static constexpr int displayMilliseconds = 6000;

    explicit CaptureNoticePanel(std::function<void()> onClose);

    // The frame of a notice of `size` for a pointer at `pointer`: centred under it, kept whole
    // inside `area` (Qt coordinates).
    static QRect frameNear(const QSize &size, const QPoint &pointer, const QRect &area);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QTimer m_closeTimer;
};

} // namespace kavelo
