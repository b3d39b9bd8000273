#pragma once

#include "core/ScreenshotProcessingContext.h"

#include <QCoro/QCoroTask>
#include <QImage>

#include <functional>

class QObject;

namespace kavelo {

// Shows the floating processing panel and the image preview, and closes them. Main thread only.
class SurfacePresenter
{
public:
    virtual ~SurfacePresenter() = default;

    // Closes the image preview and the processing panel at once.
    virtual void dismissAllSurfaces() = 0;
    // Replaces whatever is shown by a new processing panel for this capture.
    virtual void presentProcessingPanel(const ScreenshotProcessingContext &context) = 0;
    // Runs `work` once the processing panel being opened has drawn its first frame (or has had
    // its time to), for what may wait for the panel but not for long; at once where no window
    // draws the panel.
    virtual void afterProcessingPanelShows(std::function<void()> work) { work(); }

    // The open processing panel, null when none is open.
    virtual QObject *processingPanel() const = 0;
    // The view model the open processing panel hosts, null when none is open. A view model asks
    // before acting on the panel, so that it never closes a later capture's panel.
    virtual QObject *processingContent() const = 0;
    // Fades `panel` out, then closes everything; completes when the fade is over.
    virtual QCoro::Task<> fadeOutProcessingPanel(QObject *panel) = 0;
    // Shows the image enlarged in the preview panel, replacing an open preview.
    virtual void presentImagePreview(const QImage &image) = 0;
    // Tells why a capture could not be taken, briefly, next to the pointer; it goes by itself and
    // with the next dismissAllSurfaces.
    virtual void presentCaptureNotice(const QString &text) = 0;
};

} // namespace kavelo
