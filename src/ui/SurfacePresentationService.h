#pragma once

#include "ui/SurfacePresenter.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace kavelo {

// Owns the floating processing panel of the current capture and the image preview. Owned by the
// capture coordinator; main thread only. The panel content is built by the factory the composition
// root hands in, so this presenter never chooses a concrete view model or service.
//
// The panel windows come with the panel views; until then the hosted content (the view model)
// stands for the open panel, and the preview keeps only its image.
class SurfacePresentationService : public SurfacePresenter, public std::enable_shared_from_this<SurfacePresentationService>
{
public:
    using PanelContentFactory = std::function<std::shared_ptr<QObject>(const ScreenshotProcessingContext &,
                                                                       std::weak_ptr<SurfacePresenter>)>;

    // How long the automatic hiding fades the panel out.
    static constexpr int fadeOutDurationMilliseconds = 350;

    explicit SurfacePresentationService(PanelContentFactory makePanelContent, double imagePreviewMaximumScreenFraction = 0.6);

    void dismissAllSurfaces() override;
    void presentProcessingPanel(const ScreenshotProcessingContext &context) override;
    QObject *processingPanel() const override;
    QObject *processingContent() const override { return m_processingContent.get(); }
    QCoro::Task<> fadeOutProcessingPanel(QObject *panel) override;
    void presentImagePreview(const QImage &image) override;

    // The image of the open preview, none when no preview is open.
    const std::optional<QImage> &imagePreview() const { return m_imagePreview; }
    void closeImagePreview();

private:
    PanelContentFactory m_makePanelContent;
    double m_imagePreviewMaximumScreenFraction;
    std::shared_ptr<QObject> m_processingContent;
    std::optional<QImage> m_imagePreview;
};

} // namespace kavelo
