#pragma once

#include "ui/SurfacePresenter.h"

#include <QObject>

#include <functional>
#include <memory>

namespace kavelo {

// Owns the floating processing panel of the current capture. Owned by the capture coordinator;
// main thread only. The panel content is built by the factory the composition root hands in, so
// this presenter never chooses a concrete view model or service.
class SurfacePresentationService : public SurfacePresenter, public std::enable_shared_from_this<SurfacePresentationService>
{
public:
    using PanelContentFactory = std::function<std::shared_ptr<QObject>(const ScreenshotProcessingContext &,
                                                                       std::weak_ptr<SurfacePresenter>)>;

    explicit SurfacePresentationService(PanelContentFactory makePanelContent, double imagePreviewMaximumScreenFraction = 0.6);

    void dismissAllSurfaces() override;
    void presentProcessingPanel(const ScreenshotProcessingContext &context) override;

    // The content of the open processing panel (its view model), null when none is open.
    QObject *processingContent() const { return m_processingContent.get(); }

private:
    PanelContentFactory m_makePanelContent;
    double m_imagePreviewMaximumScreenFraction;
    std::shared_ptr<QObject> m_processingContent;
};

} // namespace kavelo
