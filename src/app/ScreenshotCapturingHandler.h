#pragma once

#include "capture/GlobalKeyboardShortcutListener.h"
#include "capture/ScreenshotAreaPicker.h"
#include "capture/ScreenshotCapturer.h"
#include "core/DesktopNotifier.h"
#include "core/SurfacePresenter.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace kavelo {

// Turns one press of the capture shortcut into one processing panel: pick an area, capture it,
// present it. One capture at a time; a press during a capture is dropped, not queued. Built once
// at launch and owned by the application delegate; main thread only.
class ScreenshotCapturingHandler : public std::enable_shared_from_this<ScreenshotCapturingHandler>
{
public:
    // Brings the application to the front so the overlay receives keyboard input (Esc).
    using Activation = std::function<void()>;

    // Builds the coordinator and starts listening: the listener's callback holds the coordinator
    // weakly, so the listener never keeps it alive. A failed capture (not a cancelled one) is
    // also told through `notifier`, when one is given: no window may be open to show it.
    static std::shared_ptr<ScreenshotCapturingHandler> make(std::shared_ptr<ScreenshotAreaPicker> areaPicker,
                                                            std::shared_ptr<ScreenshotCapturer> screenshotCapturer,
                                                            std::shared_ptr<SurfacePresenter> surfacePresenter,
                                                            std::shared_ptr<GlobalKeyboardShortcutListener> shortcutListener,
                                                            Activation activateApplication = {},
                                                            std::shared_ptr<DesktopNotifier> notifier = {});
    ~ScreenshotCapturingHandler();

    ScreenshotCapturingHandler(const ScreenshotCapturingHandler &) = delete;
    ScreenshotCapturingHandler &operator=(const ScreenshotCapturingHandler &) = delete;

    // How long a capture started while a panel is open waits, once the panel is closed, before the
    // screens are frozen: the desktop needs a frame (a compositor) or a repaint of the windows
    // below (without one) to take the panel off the screen.
    static constexpr int closedPanelClearanceMilliseconds = 100;

    // The shortcut name is ignored: there is only one capture shortcut.
    void handleCaptureShortcut(const QString &shortcutName);
    bool isCapturingInProgress() const { return m_isCapturingInProgress; }

private:
    ScreenshotCapturingHandler(std::shared_ptr<ScreenshotAreaPicker> areaPicker,
                               std::shared_ptr<ScreenshotCapturer> screenshotCapturer,
                               std::shared_ptr<SurfacePresenter> surfacePresenter,
                               std::shared_ptr<GlobalKeyboardShortcutListener> shortcutListener,
                               Activation activateApplication, std::shared_ptr<DesktopNotifier> notifier);

    QCoro::Task<> runCapture();
    QCoro::Task<> performCapture();
    void reportFailure(const QString &description);

    std::shared_ptr<ScreenshotAreaPicker> m_areaPicker;
    std::shared_ptr<ScreenshotCapturer> m_screenshotCapturer;
    std::shared_ptr<SurfacePresenter> m_surfacePresenter;
    std::shared_ptr<GlobalKeyboardShortcutListener> m_shortcutListener;
    Activation m_activateApplication;
    std::shared_ptr<DesktopNotifier> m_notifier;
    bool m_isCapturingInProgress = false;
};

} // namespace kavelo
