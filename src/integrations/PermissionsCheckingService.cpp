#include "integrations/PermissionsCheckingService.h"

#include "platform/eds/EdsSessionBus.h"

#include <QGuiApplication>

namespace kavelo {

namespace {

EdsStore storeFor(SystemPermission permission)
{
    switch (permission) {
    case SystemPermission::contacts:
        return EdsStore::addressBook;
    case SystemPermission::reminders:
        return EdsStore::taskList;
    case SystemPermission::calendars:
    case SystemPermission::screenRecording:
        break;
    }
    return EdsStore::calendar;
}

} // namespace

PermissionsCheckingService::PermissionsCheckingService(std::function<bool()> mayCaptureScreen,
                                                       std::function<QCoro::Task<>()> askToCaptureScreen)
    : m_mayCaptureScreen(std::move(mayCaptureScreen))
    , m_askToCaptureScreen(std::move(askToCaptureScreen))
{
}

PermissionStatus PermissionsCheckingService::status(SystemPermission permission)
{
    if (permission == SystemPermission::screenRecording) {
        const bool allowed = m_mayCaptureScreen
                                 ? m_mayCaptureScreen()
                                 : QGuiApplication::platformName() == QStringLiteral("xcb");
        // Never "denied": a portal asks again at the next capture.
        return allowed ? PermissionStatus::granted : PermissionStatus::notDetermined;
    }
    return EdsSessionBus::answers(storeFor(permission)) ? PermissionStatus::granted
                                                        : PermissionStatus::denied;
}

QCoro::Task<> PermissionsCheckingService::requestAccess(SystemPermission permission)
{
    // The screenshot portal asks during a capture; asking ahead means one capture now. The
    // refusal (or a desktop without the portal) comes back as the exception of that capture.
    if (permission == SystemPermission::screenRecording) {
        if (m_askToCaptureScreen) {
            QCoro::Task<> asking = m_askToCaptureScreen();
            co_await asking;
        }
        co_return;
    }
    // The store's "request" is bringing it up on the bus, so the following status() and save see
    // a running server rather than paying for its start-up.
    co_await EdsSessionBus::start(storeFor(permission));
}

void PermissionsCheckingService::openSettings(SystemPermission permission)
{
    // No Linux desktop has a settings page for these: EDS has no per-application access control,
    // X11 capture needs no permission and the screenshot portal asks in its own dialog (its
    // answer is asked again through requestAccess, which onboarding offers instead).
    Q_UNUSED(permission);
}

} // namespace kavelo
