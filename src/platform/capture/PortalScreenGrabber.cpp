#include "platform/capture/PortalScreenGrabber.h"

#include "core/Error.h"
#include "core/ScreenshotCapturingError.h"
#include "platform/capture/DesktopEnvironment.h"
#include "platform/xdg/PortalPermissionStore.h"
#include "platform/xdg/PortalRequest.h"
#include "platform/capture/ScreenImageCropping.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QUrl>

#include <cmath>

namespace kavelo {

namespace {

// The portal's image may be a pixel off the desktop's size in points times the scale (rounding of
// fractional scales); anything more is another image than the desktop.
constexpr qreal kSizeTolerancePixels = 1.5;

QRectF virtualDesktopOf(const QList<QScreen *> &screens)
{
    QRectF united;
    for (QScreen *screen : screens)
        united = united.united(QRectF(screen->geometry()));
    return united;
}

} // namespace

PortalScreenGrabber::PortalScreenGrabber(std::chrono::milliseconds answerTimeLimit)
    : m_answerTimeLimit(answerTimeLimit)
{
}

QString PortalScreenGrabber::unavailableReason() const
{
    return QDBusConnection::sessionBus().isConnected()
        ? QString()
        : QStringLiteral("there is no session bus to reach the Screenshot portal");
}

bool PortalScreenGrabber::mayCaptureWithoutPrompt() const
{
    if (m_capturedOnce)
        return true;
    // GNOME's answer to its question covers every application outside a sandbox and survives
    // restarts; desktops that never ask store nothing here and read as not determined until the
    // first capture.
    return PortalPermissionStore::permissions(QStringLiteral("screenshot"), QStringLiteral("screenshot"), QString())
        .contains(QStringLiteral("yes"));
}

QString PortalScreenGrabber::refusalText() const
{
    // GNOME asks once ("Allow Applications to Take Screenshots?") for every application outside a
    // sandbox and keeps a Deny in its permission store, where no settings page shows it: after that
    // every request is refused at once, without a dialog. Say how to undo it.
    if (DesktopEnvironment::kind() == DesktopEnvironment::Kind::gnome)
        return QCoreApplication::translate("kavelo::PortalScreenGrabber",
                                           "GNOME does not allow Kavelo to take screenshots (Deny was chosen when "
                                           "GNOME asked). To allow them again, run: %1")
            .arg(QStringLiteral("gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore "
                                "--object-path /org/freedesktop/impl/portal/PermissionStore --method "
                                "org.freedesktop.impl.portal.PermissionStore.SetPermission screenshot true "
                                "screenshot '' \"['yes']\""));
    return QCoreApplication::translate("kavelo::PortalScreenGrabber",
                                       "The Screenshot portal refused the screenshot (the desktop may not allow "
                                       "Kavelo to take screenshots).");
}

QCoro::Task<QImage> PortalScreenGrabber::takeDesktopScreenshot()
{
    QElapsedTimer clock;
    clock.start();
    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalRequest::desktopService(), PortalRequest::desktopPath(),
        QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
    // No parent window: nothing of ours is on screen while the portal looks.
    call.setArguments({QString()});
    const QVariantMap options{{QStringLiteral("interactive"), false},
                              {QStringLiteral("modal"), false}};
    PortalRequest::Response response;
    try {
        // A statement of its own: GCC 12 mishandles non-trivial temporaries inside co_await.
        QCoro::Task<PortalRequest::Response> sending
            = PortalRequest::send(call, options, 1, m_answerTimeLimit);
        response = co_await sending;
    } catch (const Error &error) {
        // The reason is a clause ("the desktop offers no Screenshot portal"): make it a sentence.
        QString sentence = error.description();
        if (!sentence.isEmpty())
            sentence[0] = sentence[0].toUpper();
        throw Error(sentence.endsWith(u'.') ? sentence : sentence + u'.');
    }
    // 1: the user dismissed the desktop's dialog, which ends the capture as quietly as Esc does.
    if (response.code == 1)
        throw ScreenshotCapturingError(ScreenshotCapturingError::Case::capturingCancelled);
    if (response.code != 0)
        throw Error(refusalText());

    const QUrl uri(response.results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        throw Error(QCoreApplication::translate("kavelo::PortalScreenGrabber", "The Screenshot portal returned no image file."));
    const QString file = uri.toLocalFile();
    QImageReader reader(file);
    QImage desktop = reader.read();
    // The portal saved the whole desktop into a file of its own making (GNOME: the Pictures
    // folder); only the selection is wanted, so the full-screen copy does not stay behind.
    QFile::remove(file);
    if (desktop.isNull())
        throw Error(QCoreApplication::translate("kavelo::PortalScreenGrabber", "The Screenshot portal's image could not be read: %1")
                        .arg(reader.errorString()));
    if (ScreenImageCropping::isBlank(desktop))
        throw Error(QCoreApplication::translate("kavelo::PortalScreenGrabber",
                                                "The Screenshot portal's image is empty (every pixel black or "
                                                "transparent): the desktop did not let Kavelo see the screen."));
    m_lastRoundTrip = std::chrono::milliseconds(clock.elapsed());
    co_return desktop;
}

QImage PortalScreenGrabber::screenStill(const QImage &desktop, const QRectF &virtualDesktop, qreal ratio,
                                        const QRectF &screenGeometry, qreal screenRatio)
{
    const QRectF source((screenGeometry.topLeft() - virtualDesktop.topLeft()) * ratio, screenGeometry.size() * ratio);
    QImage still = desktop.copy(source.toRect());
    // Outputs of different scales: the portal renders the whole desktop at one scale; each screen's
    // still gets that screen's own, so a capture has the pixel size the screen shows it at.
    const QSize native = (screenGeometry.size() * screenRatio).toSize();
    if (still.size() != native)
        still = still.scaled(native, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    still.setDevicePixelRatio(screenRatio);
    return still;
}

QCoro::Task<QList<QImage>> PortalScreenGrabber::freezeScreens(QList<QScreen *> screens)
{
    m_stills.clear();
    QCoro::Task<QImage> taking = takeDesktopScreenshot();
    const QImage desktop = co_await taking;

    // The portal's image shows the whole desktop in device pixels; its scale against the virtual
    // desktop's size in points is the ratio to cut the screens with. An image of another shape
    // would cut wrong or partly empty areas.
    const QRectF virtualDesktop = virtualDesktopOf(screens);
    const qreal ratio = virtualDesktop.width() > 0 ? desktop.width() / virtualDesktop.width() : 0.0;
    if (ratio <= 0 || std::abs(virtualDesktop.height() * ratio - desktop.height()) > kSizeTolerancePixels)
        throw Error(QCoreApplication::translate("kavelo::PortalScreenGrabber", "The Screenshot portal's image (%1x%2 pixels) does not show the desktop (%3x%4 points).")
                        .arg(desktop.width())
                        .arg(desktop.height())
                        .arg(virtualDesktop.width())
                        .arg(virtualDesktop.height()));
    QList<QImage> stills;
    for (QScreen *screen : screens) {
        QImage still = screenStill(desktop, virtualDesktop, ratio, QRectF(screen->geometry()), screen->devicePixelRatio());
        m_stills.push_back({screen, still});
        stills.append(still);
    }
    m_capturedOnce = true;
    co_return stills;
}

QCoro::Task<> PortalScreenGrabber::requestPermission()
{
    // The portal has no question of its own to ask: one screenshot, whose image is dropped, is
    // what makes a desktop that asks (GNOME) ask, and what one that remembers the answer needs.
    QCoro::Task<QImage> taking = takeDesktopScreenshot();
    co_await taking;
    m_capturedOnce = true;
}

void PortalScreenGrabber::releaseFrozenScreens()
{
    m_stills.clear();
}

QCoro::Task<QImage> PortalScreenGrabber::grabScreenArea(QScreen *screen, QRectF localRect)
{
    // The still taken before the overlays appeared is what the user selected on; it is good for
    // exactly one capture.
    std::vector<Still> stills;
    stills.swap(m_stills);
    QImage still;
    for (const Still &candidate : stills) {
        if (candidate.screen == screen)
            still = candidate.image;
    }
    if (still.isNull()) {
        // Called without a pick before it: take the desktop now.
        QCoro::Task<QList<QImage>> freezing = freezeScreens(QGuiApplication::screens());
        const QList<QImage> fresh = co_await freezing;
        const qsizetype index = QGuiApplication::screens().indexOf(screen);
        still = fresh.value(index);
        m_stills.clear();
        if (still.isNull())
            throw ScreenshotCapturingError(ScreenshotCapturingError::Case::invalidSelection);
    }
    const qreal ratio = still.devicePixelRatio();
    const QRectF inPixels(localRect.topLeft() * ratio, localRect.size() * ratio);
    if (!QRectF(still.rect()).contains(inPixels.adjusted(0.01, 0.01, -0.01, -0.01)))
        throw Error(QCoreApplication::translate("kavelo::PortalScreenGrabber", "The Screenshot portal's image does not show the selected area."));
    co_return ScreenImageCropping::crop(still, QPointF(), localRect, ratio);
}

} // namespace kavelo
