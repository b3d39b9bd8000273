#pragma once

#include "core/SurfacePresenter.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class QWindow;

namespace kavelo {

class CaptureNoticePanel;
class FloatingWindowPlacement;
class ImagePreviewPanel;
class ScreenshotProcessingPanel;

// Owns the floating processing panel of the current capture and the image preview. Owned by the
// capture coordinator; main thread only. The panel content is built by the factory the composition
// root hands in, so this presenter never chooses a concrete view model or service.
//
// With `PanelHosting::windows` each panel is a real window hosting the QML views, placed over the
// selection by the `FloatingWindowPlacement` the composition root chose for the desktop (plain
// windows where none is given); with `PanelHosting::contentOnly` no window is made and the hosted content (the view
// model) stands for the open panel, which is what code without a display (the view model's own
// tests) needs.
class SurfacePresentationService : public SurfacePresenter, public std::enable_shared_from_this<SurfacePresentationService>
{
public:
    using PanelContentFactory = std::function<std::shared_ptr<QObject>(const ScreenshotProcessingContext &,
                                                                       std::weak_ptr<SurfacePresenter>)>;
    enum class PanelHosting { contentOnly, windows };

    // How long the automatic hiding fades the panel out.
    static constexpr int fadeOutDurationMilliseconds = 350;
    // How long what waits for a panel's first frame waits at most.
    static constexpr int firstFrameWaitMilliseconds = 300;

    explicit SurfacePresentationService(PanelContentFactory makePanelContent, double imagePreviewMaximumScreenFraction = 0.6,
                                        PanelHosting hosting = PanelHosting::contentOnly,
                                        std::shared_ptr<FloatingWindowPlacement> placement = nullptr);
    ~SurfacePresentationService() override;

    void dismissAllSurfaces() override;
    // Called each time an open processing panel lets go of its capture (closed by the user, by
    // itself, or by the next capture).
    void setOnCaptureReleased(std::function<void()> handler) { m_onCaptureReleased = std::move(handler); }
    // Makes the processing panel's window and its view and draws them once, unseen, over
    // `idleContent` (a view model that processes nothing), which the view keeps showing between
    // captures. Starting a window, its scene graph, the panel's views and their fonts takes longer
    // than the whole of a later panel's first frame: done while the application is idle, the first
    // capture's panel opens as fast as any, and every capture only hands the view its view model.
    // Nothing happens without windows, or when a panel is open.
    void prepareProcessingPanel(std::shared_ptr<QObject> idleContent);
    void presentProcessingPanel(const ScreenshotProcessingContext &context) override;
    void afterProcessingPanelShows(std::function<void()> work) override;
    QObject *processingPanel() const override;
    QObject *processingContent() const override { return m_processingContent.get(); }
    QCoro::Task<> fadeOutProcessingPanel(QObject *panel) override;
    void presentImagePreview(const QImage &image) override;
    void presentCaptureNotice(const QString &text) override;

    // Fits the processing panel's height to its content on the next turn of the event loop,
    // keeping its top edge. The panel asks for it itself whenever its view's height changes.
    void refitProcessingPanel();

    // The image of the open preview, none when no preview is open.
    const std::optional<QImage> &imagePreview() const { return m_imagePreview; }
    // The preview's window, null when none is open or without windows.
    QWindow *imagePreviewPanel() const;
    void closeImagePreview();
    // The text of the capture notice on screen (or, without windows, the last one presented and not
    // dismissed); none when there is none.
    const std::optional<QString> &captureNotice() const { return m_captureNotice; }
    // The notice's window, null when none is open or without windows.
    QWindow *captureNoticePanel() const;
    void closeCaptureNotice();

    // Where a panel of `size` opens for a selection given in Qt's top-left coordinates: centred on
    // the selection, moved only as far as needed to keep it whole inside `screenArea` (the
    // selection's screen; empty: no limit).
    static QRect processingPanelFrame(const QSize &size, const QRectF &selectionQtRect, const QRect &screenArea = {});
    // The preview's frame for an image of `pixelSize` on a screen with `screenFrame` (Qt
    // coordinates): at most `fraction` of the screen in each direction, never enlarged, plus an
    // 8-point inset on every side, centred on the screen.
    static QRect imagePreviewFrame(const QSize &pixelSize, const QRectF &screenFrame, double fraction);

private:
    void presentProcessingWindow(const ScreenshotProcessingContext &context);
    // Shows a floating window at its geometry, brought to the front with the keyboard.
    void showFloatingWindow(QWindow *window);
    // Whether the processing panel's window stays between captures on this platform.
    static bool keepsProcessingWindow();
    // The processing panel's window, made on first use and kept.
    ScreenshotProcessingPanel *processingWindow();
    bool hostContent(ScreenshotProcessingPanel *panel, std::shared_ptr<QObject> content);

    PanelContentFactory m_makePanelContent;
    double m_imagePreviewMaximumScreenFraction;
    PanelHosting m_hosting;
    std::shared_ptr<FloatingWindowPlacement> m_placement;
    std::shared_ptr<QObject> m_processingContent;
    std::function<void()> m_onCaptureReleased;
    std::optional<QImage> m_imagePreview;
    // Owned here; QPointer because a window may also be deleted by Qt at shutdown. The processing
    // panel's window stays between captures (hidden); it is the open panel only while
    // m_processingContent is set.
    QPointer<ScreenshotProcessingPanel> m_processingPanel;
    QPointer<ImagePreviewPanel> m_imagePreviewPanel;
    std::optional<QString> m_captureNotice;
    QPointer<CaptureNoticePanel> m_captureNoticePanel;
};

} // namespace kavelo
