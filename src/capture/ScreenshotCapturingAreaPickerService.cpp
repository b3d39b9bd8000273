#include "capture/ScreenshotCapturingAreaPickerService.h"

#include "capture/ScreenshotCapturingScreenOverlay.h"
#include "platform/Geometry.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace kavelo {

// One pending pick: the awaiting task waits for `finished`, and the outcome is stored before it is
// emitted. A separate object per pick means a late completion can never resume a newer pick.
class ScreenshotCapturingAreaPickerService::PendingPick : public QObject
{
    Q_OBJECT
public:
    std::optional<Outcome> outcome;
Q_SIGNALS:
    void finished();
};

ScreenshotCapturingAreaPickerService::ScreenshotCapturingAreaPickerService(
    std::shared_ptr<ScreenGrabber> screenGrabber)
    : m_screenGrabber(std::move(screenGrabber))
{
}

ScreenshotCapturingAreaPickerService::~ScreenshotCapturingAreaPickerService()
{
    if (m_pending)
        finish(ScreenshotCapturingError::Case::capturingCancelled);
}

QCoro::Task<ScreenshotSelectionArea> ScreenshotCapturingAreaPickerService::pickScreenshotArea()
{
    // A pick still pending (which the coordinator never allows) is cancelled, not leaked.
    if (m_pending)
        finish(ScreenshotCapturingError::Case::capturingCancelled);
    closeOverlays();

    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        throw ScreenshotCapturingError(ScreenshotCapturingError::Case::invalidSelection);
    // The stills are taken before anything of ours is on screen, so that neither the overlays nor
    // their dimming can ever be in the picture. A grabber that cannot take them (the portal
    // refused or timed out) ends the pick here, before the user selects anything.
    QList<QPointer<QScreen>> watched(screens.cbegin(), screens.cend());
    QCoro::Task<QList<QImage>> freezing = m_screenGrabber->freezeScreens(screens);
    const QList<QImage> backdrops = co_await freezing;
    // A screen unplugged while the portal was working leaves stills that fit no screen list.
    if (QGuiApplication::screens() != screens
        || std::any_of(watched.cbegin(), watched.cend(), [](const QPointer<QScreen> &screen) { return screen.isNull(); })) {
        m_screenGrabber->releaseFrozenScreens();
        throw Error(screenChangedText());
    }

    auto pending = std::make_shared<PendingPick>();
    m_pending = pending;
    // An unplugged screen takes its overlay's frame with it; the pick cannot be trusted.
    m_screenRemovedConnection = connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] {
        finish(screenChangedText());
    });
    const bool translucent = backdrops.isEmpty();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        auto overlay = std::make_unique<ScreenshotCapturingScreenOverlay>(screens[i], translucent);
        ScreenshotSelectionOverlayView &view = overlay->view();
        if (!translucent)
            view.setBackdrop(backdrops.value(i));
        // The views live inside overlays this service owns, so `this` outlives every callback;
        // an overlay of an earlier pick that still delivers an event must not touch this one.
        const std::weak_ptr<PendingPick> pick = pending;
        auto current = [this, pick] { return m_pending && m_pending == pick.lock(); };
        view.onSelectionChanged = [this, current](const QRectF &rect) {
            if (current())
                mirrorSelection(rect);
        };
        view.onSelectionCompleted = [this, current](const QRectF &rect) {
            if (current())
                completeSelection(rect);
        };
        view.onSelectionCancelled = [this, current] {
            if (current())
                cancelSelection();
        };
        m_capturingOverlays.push_back(std::move(overlay));
    }
    // Each overlay takes the keyboard in turn; the last one keeps it.
    for (const auto &overlay : m_capturingOverlays)
        overlay->present(overlay == m_capturingOverlays.back());
    Q_EMIT overlaysPresented();

    if (!pending->outcome)
        co_await qCoro(pending.get(), &PendingPick::finished);
    Outcome outcome = std::move(*pending->outcome);
    if (const auto *errorCase = std::get_if<ScreenshotCapturingError::Case>(&outcome))
        throw ScreenshotCapturingError(*errorCase);
    if (const auto *text = std::get_if<QString>(&outcome))
        throw Error(*text);
    co_return std::get<ScreenshotSelectionArea>(std::move(outcome));
}

QString ScreenshotCapturingAreaPickerService::screenChangedText()
{
    return QCoreApplication::translate("kavelo::ScreenshotCapturingAreaPickerService", "A screen was connected or disconnected during the selection; capture again.");
}

void ScreenshotCapturingAreaPickerService::mirrorSelection(const QRectF &globalRect)
{
    for (const auto &overlay : m_capturingOverlays)
        overlay->mirrorSelection(globalRect);
}

void ScreenshotCapturingAreaPickerService::completeSelection(const QRectF &globalRect)
{
    const QRectF rect = globalRect.normalized();
    if (rect.width() < ScreenshotSelectionOverlayView::minimumSelectionSize
        || rect.height() < ScreenshotSelectionOverlayView::minimumSelectionSize) {
        finish(ScreenshotCapturingError::Case::invalidSelection);
        return;
    }
    // The containing screen holds the middle of the selection's lower edge.
    const QPointF lowerEdgeMiddle(rect.center().x(), rect.top());
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        if (Geometry::frameContainsPoint(Geometry::screenFrame(screen), lowerEdgeMiddle)) {
            finish(ScreenshotSelectionArea{rect, screen});
            return;
        }
    }
    // Screens of different heights side by side leave corners of the desktop on no screen; a
    // rectangle from one screen into the other can end there.
    finish(Geometry::screensIntersecting(rect).size() > 1 ? ScreenshotCapturingError::Case::selectionSpansScreens
                                                           : ScreenshotCapturingError::Case::invalidSelection);
}

void ScreenshotCapturingAreaPickerService::cancelSelection()
{
    finish(ScreenshotCapturingError::Case::capturingCancelled);
}

void ScreenshotCapturingAreaPickerService::finish(Outcome outcome)
{
    const bool picked = std::holds_alternative<ScreenshotSelectionArea>(outcome);
    std::shared_ptr<PendingPick> pending = std::move(m_pending);
    m_pending.reset();
    // A completion or cancellation after the pick was resumed is ignored. The resumption is queued:
    // the overlays below leave the screen before the caller resumes, so the capture never shows
    // them, and their destruction is queued after it.
    if (pending && !pending->outcome) {
        pending->outcome = std::move(outcome);
        Q_EMIT pending->finished();
    }
    closeOverlays();
    if (!picked)
        m_screenGrabber->releaseFrozenScreens();
}

void ScreenshotCapturingAreaPickerService::closeOverlays()
{
    disconnect(m_screenRemovedConnection);
    // Off the screen now, destroyed on the event loop's next turn: destroying a window from inside
    // its own event handler is unsafe, and destroying a screen-sized one (its backing store freed,
    // a round trip to the X server) before the caller has resumed would delay the capture by tens
    // of milliseconds on a large screen; finish() queues the caller's resumption before this.
    std::vector<QPointer<ScreenshotCapturingScreenOverlay>> closed;
    for (auto &overlay : m_capturingOverlays) {
        overlay->setKeyboardGrabEnabled(false);
        overlay->hide();
        closed.emplace_back(overlay.release());
    }
    m_capturingOverlays.clear();
    if (!closed.empty()) {
        QTimer::singleShot(0, this, [closed = std::move(closed)] {
            for (const auto &overlay : closed)
                delete overlay.data();
        });
    }
}

} // namespace kavelo

#include "ScreenshotCapturingAreaPickerService.moc"
