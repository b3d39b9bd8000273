#include "ui/SurfacePresentationService.h"

#include "core/ConsoleLog.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWindow>

#include <chrono>

namespace kavelo {

SurfacePresentationService::SurfacePresentationService(PanelContentFactory makePanelContent,
                                                       double imagePreviewMaximumScreenFraction)
    : m_makePanelContent(std::move(makePanelContent))
    , m_imagePreviewMaximumScreenFraction(imagePreviewMaximumScreenFraction)
{
}

void SurfacePresentationService::dismissAllSurfaces()
{
    closeImagePreview();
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

QObject *SurfacePresentationService::processingPanel() const
{
    return m_processingContent.get();
}

QCoro::Task<> SurfacePresentationService::fadeOutProcessingPanel(QObject *panel)
{
    const std::weak_ptr<SurfacePresentationService> weakSelf = weak_from_this();
    const QPointer<QObject> fading(panel);
    if (auto *window = qobject_cast<QWindow *>(panel)) {
        auto *animation = new QPropertyAnimation(window, "opacity", window);
        animation->setDuration(fadeOutDurationMilliseconds);
        animation->setEndValue(0.0);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // Waiting for the clock rather than the animation's signal: a window closed meanwhile takes
    // its animation with it, and the signal would never come.
    QCoro::Task<> waiting = QCoro::sleepFor(std::chrono::milliseconds(fadeOutDurationMilliseconds));
    co_await waiting;
    const std::shared_ptr<SurfacePresentationService> self = weakSelf.lock();
    // A panel that was closed during the fade (Esc, the next capture) is gone already: closing
    // "everything" then would take down its successor.
    if (!self || !fading || fading != self->processingPanel())
        co_return;
    self->dismissAllSurfaces();
}

void SurfacePresentationService::presentImagePreview(const QImage &image)
{
    closeImagePreview();
    m_imagePreview = image;
}

void SurfacePresentationService::closeImagePreview()
{
    m_imagePreview.reset();
}

} // namespace kavelo
