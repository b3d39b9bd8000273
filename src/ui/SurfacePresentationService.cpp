#include "ui/SurfacePresentationService.h"

#include "platform/Geometry.h"
#include "platform/windowing/FloatingWindowPlacement.h"
#include "ui/PanelPlacement.h"
#include "ui/CaptureNoticePanel.h"
#include "ui/ImagePreviewPanel.h"
#include "ui/ScreenshotProcessingPanel.h"
#include "ui/SharedQmlEngine.h"

#include <QCoro/QCoroTimer>
#include <QCursor>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace kavelo {

namespace {

const QString panelModule = QStringLiteral("Kavelo.Panel");

// A weak hold on the presenter for the callbacks that windows and views keep.
template<typename Action>
std::function<void()> weakly(const std::weak_ptr<SurfacePresentationService> &presenter, Action action)
{
    return [presenter, action] {
        if (const auto strong = presenter.lock())
            action(*strong);
    };
}

} // namespace

SurfacePresentationService::SurfacePresentationService(PanelContentFactory makePanelContent,
                                                       double imagePreviewMaximumScreenFraction, PanelHosting hosting,
                                                       std::shared_ptr<FloatingWindowPlacement> placement)
    : m_makePanelContent(std::move(makePanelContent))
    , m_imagePreviewMaximumScreenFraction(imagePreviewMaximumScreenFraction)
    , m_hosting(hosting)
    , m_placement(std::move(placement))
{
    // Starting the QML engine and compiling the panel takes a while: do it as soon as launch is
    // over rather than when the user waits for the first panel.
    if (m_hosting == PanelHosting::windows && QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [] { SharedQmlEngine::prepare(); });
}

SurfacePresentationService::~SurfacePresentationService()
{
    delete m_captureNoticePanel.data();
    delete m_imagePreviewPanel.data();
    delete m_processingPanel.data();
}

void SurfacePresentationService::dismissAllSurfaces()
{
    closeCaptureNotice();
    closeImagePreview();
    // The window hides and lets go of the capture; its view is deleted on the next turn, as the
    // close may come from inside one of the view's own handlers (Esc, a close control).
    if (ScreenshotProcessingPanel *panel = m_processingPanel.data()) {
        panel->hide();
        panel->release();
        if (!keepsProcessingWindow()) {
            m_processingPanel = nullptr;
            panel->deleteLater();
        }
    }
    if (std::exchange(m_processingContent, nullptr) && m_onCaptureReleased)
        m_onCaptureReleased();
}

bool SurfacePresentationService::keepsProcessingWindow()
{
    // A Wayland window placed as a layer surface gets a new surface and role at every show, so
    // keeping it saves little there; the window is made anew for each capture instead.
    return QGuiApplication::platformName() != u"wayland";
}

void SurfacePresentationService::prepareProcessingPanel(std::shared_ptr<QObject> idleContent)
{
    if (m_hosting != PanelHosting::windows || !idleContent || m_processingContent || !keepsProcessingWindow())
        return;
    ScreenshotProcessingPanel *panel = processingWindow();
    if (!panel || panel->isVisible() || !hostContent(panel, std::move(idleContent)))
        return;
    panel->resize(panel->fittingSize());
    // Rendering a hidden window draws the scene into an image: every view, font and glyph the
    // panel needs is loaded, and nothing shows on the screen or takes the focus. The view stays,
    // over the idle view model, for every capture to come.
    panel->grabWindow();
    panel->keepViewOnHostedModel();
}

ScreenshotProcessingPanel *SurfacePresentationService::processingWindow()
{
    if (!m_processingPanel) {
        m_processingPanel = new ScreenshotProcessingPanel(weakly(weak_from_this(), [](SurfacePresentationService &presenter) {
            presenter.dismissAllSurfaces();
        }));
    }
    return m_processingPanel.data();
}

bool SurfacePresentationService::hostContent(ScreenshotProcessingPanel *panel, std::shared_ptr<QObject> content)
{
    QQmlComponent *component = SharedQmlEngine::component(panelModule, QStringLiteral("ScreenshotProcessingContainerView"));
    if (!component)
        return false;
    // The view model is owned through the shared pointer; QML only borrows it.
    QQmlEngine::setObjectOwnership(content.get(), QQmlEngine::CppOwnership);
    QObject *viewModel = content.get();
    const QQuickItem *keptView = panel->content();
    if (!panel->host(std::move(content), component, {{QStringLiteral("viewModel"), QVariant::fromValue(viewModel)}}))
        return false;
    // Content that changes its height refits the panel, keeping its top edge.
    if (panel->content() != keptView)
        QObject::connect(panel->content(), &QQuickItem::implicitHeightChanged, panel, [panel] { panel->scheduleRefit(); });
    return true;
}

void SurfacePresentationService::presentProcessingPanel(const ScreenshotProcessingContext &context)
{
    dismissAllSurfaces();
    if (m_makePanelContent)
        m_processingContent = m_makePanelContent(context, weak_from_this());
    if (m_hosting == PanelHosting::windows && m_processingContent)
        presentProcessingWindow(context);
}

void SurfacePresentationService::presentProcessingWindow(const ScreenshotProcessingContext &context)
{
    ScreenshotProcessingPanel *panel = processingWindow();
    if (!panel || !hostContent(panel, m_processingContent))
        return;
    const QRectF selection = Geometry::toQtRect(context.screenshotArea);
    // Every card stays on the selection's screen, also when the selection touches its edge.
    QScreen *screen = QGuiApplication::screenAt(selection.center().toPoint());
    if (screen) {
        panel->setPlacementArea(screen->availableGeometry());
        panel->setScreen(screen);
    }
    panel->setGeometry(processingPanelFrame(panel->fittingSize(), selection, panel->placementArea()));
    showFloatingWindow(panel);
    panel->scheduleRecentre();
}

void SurfacePresentationService::afterProcessingPanelShows(std::function<void()> work)
{
    ScreenshotProcessingPanel *panel = m_hosting == PanelHosting::windows ? processingWindow() : nullptr;
    if (!panel) {
        work();
        return;
    }
    // Whichever comes first: the frame (swapped on the render thread, run here), or the limit for a
    // panel that never draws (it fails, or closes at once). The work runs once, with or without us.
    auto pending = std::make_shared<std::function<void()>>(std::move(work));
    auto frame = std::make_shared<QMetaObject::Connection>();
    auto runOnce = [pending, frame] {
        QObject::disconnect(*frame);
        if (const std::function<void()> run = std::exchange(*pending, {}))
            run();
    };
    *frame = QObject::connect(panel, &QQuickWindow::frameSwapped, panel, runOnce, Qt::QueuedConnection);
    QTimer::singleShot(firstFrameWaitMilliseconds, runOnce);
}

QObject *SurfacePresentationService::processingPanel() const
{
    if (m_hosting == PanelHosting::windows)
        return m_processingContent && m_processingPanel && m_processingPanel->viewModel() == m_processingContent.get()
            ? m_processingPanel.data()
            : nullptr;
    return m_processingContent.get();
}

void SurfacePresentationService::refitProcessingPanel()
{
    if (processingPanel())
        m_processingPanel->scheduleRefit();
}

QCoro::Task<> SurfacePresentationService::fadeOutProcessingPanel(QObject *panel)
{
    const std::weak_ptr<SurfacePresentationService> weakSelf = weak_from_this();
    const QPointer<QObject> fading(panel);
    // The window stays for the next capture: what fades is this capture's panel.
    const std::weak_ptr<QObject> fadingContent = m_processingContent;
    auto *quickWindow = qobject_cast<QQuickWindow *>(panel);
    if (quickWindow && QGuiApplication::platformName() == u"wayland") {
        // Wayland has no window opacity: the view fades inside its transparent window instead.
        auto *animation = new QPropertyAnimation(quickWindow->contentItem(), "opacity", quickWindow);
        animation->setDuration(fadeOutDurationMilliseconds);
        animation->setEndValue(0.0);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else if (auto *window = qobject_cast<QWindow *>(panel)) {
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
    if (!self || !fading || fading != self->processingPanel() || fadingContent.lock() != self->m_processingContent)
        co_return;
    self->dismissAllSurfaces();
}

void SurfacePresentationService::presentImagePreview(const QImage &image)
{
    closeImagePreview();
    m_imagePreview = image;
    if (m_hosting != PanelHosting::windows)
        return;

    // The screen the user looks at: the panel's, else the primary one.
    QScreen *screen = processingPanel() ? m_processingPanel->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QQmlComponent *component = SharedQmlEngine::component(panelModule, QStringLiteral("ImagePreviewView"));
    if (!component)
        return;
    auto *preview = new ImagePreviewPanel(weakly(weak_from_this(), [](SurfacePresentationService &presenter) {
        presenter.closeImagePreview();
    }));
    if (!preview->setContent(component, {{QStringLiteral("image"), QVariant::fromValue(image)}})) {
        delete preview;
        return;
    }
    preview->setScreen(screen);
    preview->setGeometry(imagePreviewFrame(image.size(), screen->geometry(), m_imagePreviewMaximumScreenFraction));
    m_imagePreviewPanel = preview;
    showFloatingWindow(preview);
}

void SurfacePresentationService::showFloatingWindow(QWindow *window)
{
    if (m_placement)
        m_placement->show(window);
    else
        window->show();
    window->raise();
    window->requestActivate();
}

QWindow *SurfacePresentationService::imagePreviewPanel() const
{
    return m_imagePreviewPanel.data();
}

void SurfacePresentationService::closeImagePreview()
{
    if (ImagePreviewPanel *preview = m_imagePreviewPanel.data()) {
        m_imagePreviewPanel = nullptr;
        preview->hide();
        preview->deleteLater();
    }
    m_imagePreview.reset();
}

void SurfacePresentationService::presentCaptureNotice(const QString &text)
{
    closeCaptureNotice();
    m_captureNotice = text;
    if (m_hosting != PanelHosting::windows)
        return;

    // The selection ended under the pointer: that is where the user looks.
    const QPoint pointer = QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QQmlComponent *component = SharedQmlEngine::component(panelModule, QStringLiteral("CaptureNoticeView"));
    if (!component)
        return;
    auto *notice = new CaptureNoticePanel(weakly(weak_from_this(), [](SurfacePresentationService &presenter) {
        presenter.closeCaptureNotice();
    }));
    if (!notice->setContent(component, {{QStringLiteral("text"), text}})) {
        delete notice;
        return;
    }
    notice->setScreen(screen);
    notice->setGeometry(CaptureNoticePanel::frameNear(notice->fittingSize(), pointer, screen->availableGeometry()));
    m_captureNoticePanel = notice;
    if (m_placement)
        m_placement->show(notice);
    else
        notice->show();
    notice->raise();
}

QWindow *SurfacePresentationService::captureNoticePanel() const
{
    return m_captureNoticePanel.data();
}

void SurfacePresentationService::closeCaptureNotice()
{
    // Deleted on the next turn: the close may come from the notice's own tap or timer.
    if (CaptureNoticePanel *notice = m_captureNoticePanel.data()) {
        m_captureNoticePanel = nullptr;
        notice->hide();
        notice->deleteLater();
    }
    m_captureNotice.reset();
}

QRect SurfacePresentationService::processingPanelFrame(const QSize &size, const QRectF &selectionQtRect,
                                                       const QRect &screenArea)
{
    return PanelPlacement::keptInside(PanelPlacement::centredOn(size, selectionQtRect), screenArea);
}

QRect SurfacePresentationService::imagePreviewFrame(const QSize &pixelSize, const QRectF &screenFrame, double fraction)
{
    if (pixelSize.isEmpty())
        return {};
    const double k = std::min({fraction * screenFrame.height() / pixelSize.height(),
                               fraction * screenFrame.width() / pixelSize.width(), 1.0});
    const QSizeF size(pixelSize.width() * k + 16, pixelSize.height() * k + 16);
    const QPointF origin = screenFrame.center() - QPointF(size.width() / 2, size.height() / 2);
    return QRectF(origin, size).toRect();
}

} // namespace kavelo
