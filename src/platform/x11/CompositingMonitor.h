#pragma once

#include <QObject>

#include <cstdint>
#include <memory>

namespace kavelo {

// Whether the desktop composites windows, i.e. whether the transparent pixels of a translucent
// window show what lies behind it. On X11 that takes a compositing manager, which announces itself
// by owning the `_NET_WM_CM_S<screen>` selection; without one, transparent pixels show black.
// Off X11 (Wayland composites by design, offscreen has nothing behind) the answer is always yes.
// Main thread.
class CompositingMonitor : public QObject
{
    Q_OBJECT

public:
    // The process's monitor, made on first use and owned by the application object.
    static CompositingMonitor *instance();
    ~CompositingMonitor() override;

    // Asks the X server now (one round trip), so the answer is right even where the change
    // notifications are unavailable.
    bool isCompositing() const;

Q_SIGNALS:
    // A compositing manager started or stopped (through XFixes selection notifications).
    void compositingChanged(bool compositing);

private:
    explicit CompositingMonitor(QObject *parent);

    class EventFilter;
    std::unique_ptr<EventFilter> m_filter;
    std::uint32_t m_selection = 0;
    bool m_lastAnswer = true;
};

} // namespace kavelo
