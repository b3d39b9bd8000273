#pragma once

#include <QElapsedTimer>

class QObject;

namespace kavelo {

// How long one capture takes to reach the user after the selection is released: the first frame
// of its panel, its text and its suggestions. Written to standard error as "panel-timing STAGE MS
// at CLOCK" lines (CLOCK: milliseconds on CLOCK_MONOTONIC) for scripts/bench-panel when
// KAVELO_PANEL_TIMINGS is set; does nothing otherwise. Main thread; each watch ends by itself
// with its panel.
class PanelTimingProbe
{
public:
    static bool isEnabled();

    // `released` was started when the selection was released; `panel` is the panel's window and
    // `content` its view model, as the presenter reports them.
    static void watch(const QElapsedTimer &released, QObject *panel, QObject *content);

    // One line for a stage reached now.
    static void report(const char *stage, const QElapsedTimer &released);
};

} // namespace kavelo
