#include "app/PanelTimingProbe.h"

#include "processing/ScreenshotProcessingViewModel.h"

#include <QQuickWindow>

#include <cstdio>
#include <ctime>
#include <memory>

namespace kavelo {

bool PanelTimingProbe::isEnabled()
{
    static const bool enabled = qEnvironmentVariableIsSet("KAVELO_PANEL_TIMINGS");
    return enabled;
}

void PanelTimingProbe::report(const char *stage, const QElapsedTimer &released)
{
    // Also when, on the system's monotonic clock, so that a driver that knows when it released the
    // button counts the time before the application heard of it as well.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "panel-timing %s %.2f at %.3f\n", stage, double(released.nsecsElapsed()) / 1e6,
                 double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6);
    std::fflush(stderr);
}

void PanelTimingProbe::watch(const QElapsedTimer &released, QObject *panel, QObject *content)
{
    if (!isEnabled())
        return;
    if (auto *window = qobject_cast<QQuickWindow *>(panel)) {
        // Swapped on the render thread, which may be this one or the scene graph's own.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [released, connection] {
                if (!*connection)
                    return;
                QObject::disconnect(*connection);
                *connection = {};
                report("first-frame", released);
            },
            Qt::DirectConnection);
    }
    auto *viewModel = qobject_cast<ScreenshotProcessingViewModel *>(content);
    if (!viewModel)
        return;
    auto text = std::make_shared<QMetaObject::Connection>();
    *text = QObject::connect(viewModel, &ScreenshotProcessingViewModel::textRecognitionStateChanged, viewModel,
                             [released, text, viewModel] {
                                 if (viewModel->textRecognitionStateName() == QLatin1String("recognizing"))
                                     return;
                                 QObject::disconnect(*text);
                                 report(viewModel->recognizedText().isEmpty() ? "text-none" : "text", released);
                             });
    // A panel that goes before its suggestions (closed, or hidden by itself after a while) says so.
    auto closed = std::make_shared<QMetaObject::Connection>();
    *closed = QObject::connect(viewModel, &QObject::destroyed, [released] { report("closed", released); });
    auto suggestions = std::make_shared<QMetaObject::Connection>();
    *suggestions = QObject::connect(viewModel, &ScreenshotProcessingViewModel::isComposingSmartActionsChanged,
                                    viewModel, [released, suggestions, closed, viewModel] {
                                        if (viewModel->isComposingSmartActions())
                                            return;
                                        QObject::disconnect(*suggestions);
                                        QObject::disconnect(*closed);
                                        report(viewModel->smartActionSuggestions().isEmpty()
                                                   ? "suggestions-none"
                                                   : "suggestions",
                                               released);
                                    });
}

} // namespace kavelo
