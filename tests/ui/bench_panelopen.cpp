// Benchmark, not a test: how long a capture waits from presentProcessingPanel to the panel's first
// frame. Cold = the QML engine starts and compiles the views on demand; prepared = after
// SharedQmlEngine::prepare() ran at launch (what the application does); warm = later panels.
// Run: QT_QPA_PLATFORM=offscreen bench_panelopen [rounds]

#include "PanelTestSupport.h"
#include "support/ScriptedProcessing.h"

#include "ui/SharedQmlEngine.h"
#include "ui/SurfacePresentationService.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>

using namespace kavelo;
using namespace kavelo::test;

namespace {

double openToFirstFrame(SurfacePresentationService &presenter, const QImage &capture)
{
    QElapsedTimer timer;
    timer.start();
    presenter.presentProcessingPanel({capture, QRectF(200, 200, 400, 240), {}});
    auto *window = qobject_cast<QQuickWindow *>(presenter.processingPanel());
    bool swapped = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { swapped = true; });
    waitUntil([&] { return swapped; }, 10000);
    const double milliseconds = timer.nsecsElapsed() / 1e6;
    presenter.dismissAllSurfaces();
    QTest::qWait(30);
    return milliseconds;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const bool prepareFirst = qEnvironmentVariableIsSet("KAVELO_BENCH_PREPARED");
    ScriptedProcessing processing;
    auto presenter = std::make_shared<SurfacePresentationService>(processing.factory(), 0.6,
                                                                  SurfacePresentationService::PanelHosting::contentOnly);
    // Windows, without the launch-time preparation the constructor would schedule.
    auto windows = std::make_shared<SurfacePresentationService>(processing.factory(), 0.6,
                                                                SurfacePresentationService::PanelHosting::windows);
    QElapsedTimer prepareTimer;
    prepareTimer.start();
    if (prepareFirst)
        SharedQmlEngine::prepare();
    const double prepareMs = prepareTimer.nsecsElapsed() / 1e6;
    const QImage capture = sampleCapture();
    const double first = openToFirstFrame(*windows, capture);
    QList<double> warm;
    for (int i = 0; i < rounds; ++i)
        warm << openToFirstFrame(*windows, capture);
    std::sort(warm.begin(), warm.end());
    std::printf("%s: prepare %.1f ms, first panel %.1f ms, later panels median %.1f ms (min %.1f, max %.1f, n=%d)\n",
                prepareFirst ? "prepared" : "cold", prepareMs, first, warm.at(warm.size() / 2), warm.first(), warm.last(),
                int(warm.size()));
    return 0;
}
