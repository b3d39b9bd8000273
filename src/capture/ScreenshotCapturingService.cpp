#include "capture/ScreenshotCapturingService.h"

#include "core/ScreenshotCapturingError.h"
#include "platform/Geometry.h"

#include <QScreen>

namespace kavelo {

namespace {

// Selections come from mouse positions converted between spaces; allow for rounding noise when
// asking whether a selection that touches a screen edge lies inside it.
constexpr qreal kEdgeTolerance = 1e-6;

bool frameContainsRect(const QRectF &frame, const QRectF &rect)
{
    return rect.left() >= frame.left() - kEdgeTolerance
        && rect.top() >= frame.top() - kEdgeTolerance
        && rect.left() + rect.width() <= frame.left() + frame.width() + kEdgeTolerance
        && rect.top() + rect.height() <= frame.top() + frame.height() + kEdgeTolerance;
}

} // namespace

ScreenshotCapturingService::ScreenshotCapturingService(std::shared_ptr<ScreenGrabber> screenGrabber)
    : m_screenGrabber(std::move(screenGrabber))
{
}

QCoro::Task<QImage> ScreenshotCapturingService::captureArea(ScreenshotSelectionArea area)
{
    using Case = ScreenshotCapturingError::Case;
    // Permission: X11 needs none; the portal asks the user itself and its refusal arrives as
    // permissionDenied from the grab below.
    const QRectF selection = area.globalAreaRect.normalized();
    QScreen *screen = area.containingScreen.data();
    if (!screen) // no containing screen, or it was unplugged since the selection
        throw ScreenshotCapturingError(Case::invalidSelection);
    const QRectF frame = Geometry::screenFrame(screen);
    if (!frameContainsRect(frame, selection))
        throw ScreenshotCapturingError(Geometry::screensIntersecting(selection).size() > 1 ? Case::selectionSpansScreens
                                                                                             : Case::invalidSelection);
    const QRectF local = Geometry::toScreenLocalRect(selection, frame);
    if (local.width() < 5 || local.height() < 5)
        throw ScreenshotCapturingError(Case::invalidSelection);

    QCoro::Task<QImage> grabbing = m_screenGrabber->grabScreenArea(screen, local);
    QImage image = co_await grabbing;
    if (image.isNull())
        throw ScreenshotCapturingError(Case::invalidSelection);
    co_return image;
}

} // namespace kavelo
