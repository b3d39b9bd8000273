#include "app/ScreenshotCapturingHandler.h"

#include "app/PanelTimingProbe.h"
#include "capture/CaptureLog.h"
#include "core/AppNotifications.h"
#include "core/ConsoleLog.h"
#include "core/ScreenshotCapturingError.h"

#include <QCoro/QCoroTimer>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

namespace kavelo {

std::shared_ptr<ScreenshotCapturingHandler>
ScreenshotCapturingHandler::make(std::shared_ptr<ScreenshotAreaPicker> areaPicker,
                                 std::shared_ptr<ScreenshotCapturer> screenshotCapturer,
                                 std::shared_ptr<SurfacePresenter> surfacePresenter,
                                 std::shared_ptr<GlobalKeyboardShortcutListener> shortcutListener,
                                 Activation activateApplication, std::shared_ptr<DesktopNotifier> notifier)
{
    std::shared_ptr<ScreenshotCapturingHandler> handler(
        new ScreenshotCapturingHandler(std::move(areaPicker), std::move(screenshotCapturer), std::move(surfacePresenter),
                                       std::move(shortcutListener), std::move(activateApplication), std::move(notifier)));
    handler->m_shortcutListener->startListening();
    handler->m_shortcutListener->setShortcutCallback(
        [weak = std::weak_ptr<ScreenshotCapturingHandler>(handler)](const QString &shortcutName) {
            if (const auto strong = weak.lock())
                strong->handleCaptureShortcut(shortcutName);
        });
    return handler;
}

ScreenshotCapturingHandler::ScreenshotCapturingHandler(std::shared_ptr<ScreenshotAreaPicker> areaPicker,
                                                       std::shared_ptr<ScreenshotCapturer> screenshotCapturer,
                                                       std::shared_ptr<SurfacePresenter> surfacePresenter,
                                                       std::shared_ptr<GlobalKeyboardShortcutListener> shortcutListener,
                                                       Activation activateApplication,
                                                       std::shared_ptr<DesktopNotifier> notifier)
    : m_areaPicker(std::move(areaPicker))
    , m_screenshotCapturer(std::move(screenshotCapturer))
    , m_surfacePresenter(std::move(surfacePresenter))
    , m_shortcutListener(std::move(shortcutListener))
    , m_activateApplication(std::move(activateApplication))
    , m_notifier(std::move(notifier))
{
}

ScreenshotCapturingHandler::~ScreenshotCapturingHandler()
{
    // Removes the key grab; the listener may outlive us through other owners.
    m_shortcutListener->setShortcutCallback({});
    m_shortcutListener->stopListening();
}

void ScreenshotCapturingHandler::handleCaptureShortcut(const QString &)
{
    if (m_isCapturingInProgress)
        return;
    m_isCapturingInProgress = true;
    runCapture(); // fire and forget: the task keeps the coordinator alive until it ends
}

QCoro::Task<> ScreenshotCapturingHandler::runCapture()
{
    const auto self = shared_from_this();
    co_await performCapture();
    m_isCapturingInProgress = false;
}

QCoro::Task<> ScreenshotCapturingHandler::performCapture()
{
    try {
        if (m_activateApplication)
            m_activateApplication();
        // Frozen at once, the screens would still show the panel just closed, or the hole it leaves
        // until the windows below repaint, and the next capture would be of the last one's panel.
        const bool panelWasOpen = m_surfacePresenter->processingPanel() != nullptr;
        m_surfacePresenter->dismissAllSurfaces();
        // Each task is a named local before it is awaited: GCC 12 destroys non-trivial temporaries
        // of a co_await expression twice.
        if (panelWasOpen) {
            // A precise timer: a coarse one may fire up to 5 % early.
            QTimer clearance;
            clearance.setSingleShot(true);
            clearance.setTimerType(Qt::PreciseTimer);
            clearance.start(closedPanelClearanceMilliseconds);
            co_await clearance;
        }
        QCoro::Task<ScreenshotSelectionArea> picking = m_areaPicker->pickScreenshotArea();
        const ScreenshotSelectionArea area = co_await picking;
        QElapsedTimer released;
        released.start();
        QCoro::Task<QImage> capturing = m_screenshotCapturer->captureArea(area);
        QImage image = co_await capturing;
        if (PanelTimingProbe::isEnabled())
            PanelTimingProbe::report("captured", released);
        m_surfacePresenter->presentProcessingPanel(
            ScreenshotProcessingContext{std::move(image), area.globalAreaRect, QDateTime::currentDateTime()});
        if (PanelTimingProbe::isEnabled()) {
            PanelTimingProbe::report("presented", released);
            PanelTimingProbe::watch(released, m_surfacePresenter->processingPanel(),
                                    m_surfacePresenter->processingContent());
        }
        AppNotifications::instance().postScreenshotCaptured();
    } catch (const ScreenshotCapturingError &error) {
        if (error.errorCase() != ScreenshotCapturingError::Case::capturingCancelled)
            reportFailure(error.description());
    } catch (const std::exception &error) {
        reportFailure(describeException(error));
    }
}

void ScreenshotCapturingHandler::reportFailure(const QString &description)
{
    logLine(lcCapture, QStringLiteral("Screenshot capture failed: ") + description);
    // Where the selection ended, for the user who is looking there, and through the desktop, which
    // keeps it for whoever looked away.
    m_surfacePresenter->presentCaptureNotice(description);
    if (m_notifier)
        m_notifier->notify(QCoreApplication::translate("kavelo::ScreenshotCapturingHandler", "Screenshot capture failed"), description);
}

} // namespace kavelo
