#include "ui/SurfacePresentationService.h"

#include "core/ConsoleLog.h"

namespace kavelo {

SurfacePresentationService::SurfacePresentationService(PanelContentFactory makePanelContent,
                                                       double imagePreviewMaximumScreenFraction)
    : m_makePanelContent(std::move(makePanelContent))
    , m_imagePreviewMaximumScreenFraction(imagePreviewMaximumScreenFraction)
{
}

void SurfacePresentationService::dismissAllSurfaces()
{
    m_processingContent.reset();
}

void SurfacePresentationService::presentProcessingPanel(const ScreenshotProcessingContext &context)
{
    dismissAllSurfaces();
    if (m_makePanelContent)
        m_processingContent = m_makePanelContent(context, weak_from_this());
    logLine(QStringLiteral("Captured %1×%2 screenshot; the processing panel is not available in this build yet.")
                .arg(context.screenshotImage.width())
                .arg(context.screenshotImage.height()));
}

} // namespace kavelo
