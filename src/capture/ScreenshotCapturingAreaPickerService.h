#pragma once

#include "capture/ScreenshotAreaPicker.h"
#include "core/ScreenshotCapturingError.h"
#include "platform/capture/ScreenGrabber.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace kavelo {

class ScreenshotCapturingScreenOverlay;

// Covers every screen with a selection overlay, mirrors the rectangle being dragged on all of them
// and returns the finished rectangle as a ScreenshotSelectionArea. One pick at a time (the capture
// coordinator guarantees it). Built once by the composition root; main thread only.
class ScreenshotCapturingAreaPickerService : public QObject, public ScreenshotAreaPicker
{
    Q_OBJECT
public:
    explicit ScreenshotCapturingAreaPickerService(std::shared_ptr<ScreenGrabber> screenGrabber);
    ~ScreenshotCapturingAreaPickerService() override;

    QCoro::Task<ScreenshotSelectionArea> pickScreenshotArea() override;

    // The overlays currently shown, one per screen in the order of QGuiApplication::screens().
    const std::vector<std::unique_ptr<ScreenshotCapturingScreenOverlay>> &capturingOverlays() const
    {
        return m_capturingOverlays;
    }
    bool isPicking() const { return m_pending != nullptr; }

Q_SIGNALS:
    // After the overlays of a pick are on screen (tests and the benchmark wait for it).
    void overlaysPresented();

private:
    // An area, a case of ScreenshotCapturingError, or the text of another failure.
    using Outcome = std::variant<ScreenshotSelectionArea, ScreenshotCapturingError::Case, QString>;
    class PendingPick;

    void mirrorSelection(const QRectF &globalRect);
    void completeSelection(const QRectF &globalRect);
    void cancelSelection();
    void finish(Outcome outcome);
    void closeOverlays();
    static QString screenChangedText();

    std::shared_ptr<ScreenGrabber> m_screenGrabber;
    std::vector<std::unique_ptr<ScreenshotCapturingScreenOverlay>> m_capturingOverlays;
    // The pending pick's resumption; present only while a pick is pending, resumed exactly once.
    std::shared_ptr<PendingPick> m_pending;
    QMetaObject::Connection m_screenRemovedConnection;
};

} // namespace kavelo
