// A stand-in for the application around the capture road, for end-to-end tests and the capture
// benchmark while they run without the tray application:
//   kavelo_capture_host capture --output FILE   the one-shot command, exactly as `kavelo` runs it
//   kavelo_capture_host listen DIR              grabs the capture hot key; each press runs one pick
//                                               and capture (a press during a pick is dropped) and
//                                               writes DIR/capture-N.png
// It prints one line per event on standard output: "listening", "overlays-shown" (with
// " portal=Nms" on the portal road), "dropped",
// "captured FILE WxH", "cancelled", or the failure line.
#include "capture/CaptureLog.h"
#include "capture/GlobalHotKeyFacility.h"
#include "capture/GlobalKeyboardShortcutListeningService.h"
#include "capture/ScreenshotCapturingAreaPickerService.h"
#include "capture/ScreenshotCapturingService.h"
#include "cli/CaptureCommand.h"
#include "core/ConsoleLog.h"
#include "core/ScreenshotCapturingError.h"
#include "platform/capture/CapturePlatformLoader.h"
#include "platform/capture/PortalScreenGrabber.h"

#include <QDir>
#include <QGuiApplication>

using namespace kavelo;

namespace {

struct Road
{
    std::shared_ptr<ScreenshotCapturingAreaPickerService> picker;
    std::shared_ptr<ScreenshotCapturingService> capturer;
    QString directory;
    bool inProgress = false;
    int count = 0;
};

QCoro::Task<void> captureOnce(Road &road)
{
    try {
        const ScreenshotSelectionArea area = co_await road.picker->pickScreenshotArea();
        QCoro::Task<QImage> capturing = road.capturer->captureArea(area);
        const QImage image = co_await capturing;
        const QString path = QDir(road.directory).filePath(QStringLiteral("capture-%1.png").arg(++road.count));
        image.save(path);
        logLine(lcCapture, QStringLiteral("captured %1 %2x%3").arg(path).arg(image.width()).arg(image.height()));
    } catch (const ScreenshotCapturingError &error) {
        if (error.errorCase() == ScreenshotCapturingError::Case::capturingCancelled)
            logLine(lcCapture, QStringLiteral("cancelled"));
        else
            logLine(lcCapture, QStringLiteral("Screenshot capture failed: ") + error.description());
    } catch (const std::exception &error) {
        logLine(lcCapture, QStringLiteral("Screenshot capture failed: ") + describeException(error));
    }
    road.inProgress = false;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const auto grabber = loadScreenGrabber();
    Road road;
    road.picker = std::make_shared<ScreenshotCapturingAreaPickerService>(grabber);
    road.capturer = std::make_shared<ScreenshotCapturingService>(grabber);
    // With the portal, the line also says how long its screenshot took (the benchmark reads it).
    QObject::connect(road.picker.get(), &ScreenshotCapturingAreaPickerService::overlaysPresented, [grabber] {
        if (const auto *portal = dynamic_cast<const PortalScreenGrabber *>(grabber.get()))
            logLine(lcCapture, QStringLiteral("overlays-shown portal=%1ms").arg(portal->lastRoundTrip().count()));
        else
            logLine(lcCapture, QStringLiteral("overlays-shown"));
    });

    if (arguments.value(0) == u"capture")
        return runCaptureToFileCommand(arguments.mid(1), *road.picker, *road.capturer);
    if (arguments.value(0) != u"listen" || arguments.size() != 2) {
        logLine(lcCapture, QStringLiteral("usage: kavelo_capture_host capture --output FILE | listen DIR"));
        return 2;
    }
    road.directory = arguments[1];
    auto facility = std::make_shared<GlobalHotKeyFacility>(loadHotKeyGrabber());
    QObject::connect(facility.get(), &GlobalHotKeyFacility::grabSucceeded,
                     [] { logLine(lcCapture, QStringLiteral("listening")); });
    GlobalKeyboardShortcutListeningService listener({GlobalHotKeyFacility::captureScreenshotName()},
                                                    facility);
    listener.startListening();
    listener.setShortcutCallback([&road](const QString &) {
        if (road.inProgress) {
            logLine(lcCapture, QStringLiteral("dropped"));
            return;
        }
        road.inProgress = true;
        captureOnce(road);
    });
    return app.exec();
}
