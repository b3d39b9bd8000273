#include "platform/windowing/LayerShellWindowPlacement.h"

#include "core/ConsoleLog.h"
#include "platform/windowing/LayerSurface.h"
#include "platform/windowing/WindowingLog.h"
#include "wayland-wlr-layer-shell-unstable-v1-client-protocol.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace kavelo {

namespace {

// Whether prepareApplication() set Qt's variable (and so takes it away again).
bool positionsReleasedHere = false;

// The newest version whose requests this code knows (4: keyboard focus on demand).
constexpr uint32_t knownVersion = 4;

struct RegistryScan
{
    wl_registry *registry = nullptr;
    zwlr_layer_shell_v1 *shell = nullptr;
    uint32_t version = 0;
};

void announceGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    auto *scan = static_cast<RegistryScan *>(data);
    if (scan->shell || std::strcmp(interface, zwlr_layer_shell_v1_interface.name) != 0)
        return;
    scan->version = std::min(version, knownVersion);
    scan->shell = static_cast<zwlr_layer_shell_v1 *>(
        wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, scan->version));
}

void removeGlobal(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener = {announceGlobal, removeGlobal};

} // namespace

void LayerShellWindowPlacement::prepareApplication()
{
    if (!qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_FIXED_POSITIONS")) {
        qputenv("QT_WAYLAND_DISABLE_FIXED_POSITIONS", "1");
        positionsReleasedHere = true;
    }
}

void LayerShellWindowPlacement::applicationCreated()
{
    if (positionsReleasedHere)
        qunsetenv("QT_WAYLAND_DISABLE_FIXED_POSITIONS");
    positionsReleasedHere = false;
}

std::unique_ptr<LayerShellWindowPlacement> LayerShellWindowPlacement::create()
{
    if (QGuiApplication::platformName() != u"wayland")
        return nullptr;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    auto *display = native ? static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display")) : nullptr;
    if (!display)
        return nullptr;

    // The globals are asked for on a queue of our own, so that waiting for the answer dispatches
    // nothing of Qt's.
    wl_event_queue *queue = wl_display_create_queue(display);
    auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), queue);
    RegistryScan scan;
    scan.registry = wl_display_get_registry(wrapper);
    wl_registry_add_listener(scan.registry, &registryListener, &scan);
    const bool answered = wl_display_roundtrip_queue(display, queue) >= 0;
    wl_registry_destroy(scan.registry);
    wl_proxy_wrapper_destroy(wrapper);
    if (scan.shell) {
        // From now on its events (and those of the surfaces made from it) come through Qt's
        // dispatch on the main thread.
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(scan.shell), nullptr);
    }
    wl_event_queue_destroy(queue);
    if (!answered || !scan.shell)
        return nullptr;

    // Windows that carry Qt::BypassWindowManagerHint get no shell role from Qt.
    qputenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1");
    return std::unique_ptr<LayerShellWindowPlacement>(new LayerShellWindowPlacement(display, scan.shell, scan.version));
}

LayerShellWindowPlacement::LayerShellWindowPlacement(wl_display *display, zwlr_layer_shell_v1 *shell, uint32_t version)
    : m_display(display)
    , m_shell(shell)
    , m_version(version)
{
}

LayerShellWindowPlacement::~LayerShellWindowPlacement()
{
    if (m_version >= 3)
        zwlr_layer_shell_v1_destroy(m_shell);
    else
        wl_proxy_destroy(reinterpret_cast<wl_proxy *>(m_shell));
}

void LayerShellWindowPlacement::makeWayForDialog(bool open)
{
    m_openDialogs = std::max(0, m_openDialogs + (open ? 1 : -1));
    LayerSurface::lowerAll(m_openDialogs > 0);
    // Before the dialog appears, not at the next frame.
    wl_display_flush(m_display);
}

void LayerShellWindowPlacement::show(QWindow *window)
{
    if (!window || window->isVisible())
        return;
    // The role must be given before Qt attaches anything to the surface, and the hint must be set
    // before Qt makes the platform window: a window shown before (and hidden since) starts anew.
    if (window->handle())
        window->destroy();
    window->setFlag(Qt::BypassWindowManagerHint, true);
    if (LayerSurface::attach(window, m_shell, m_version))
        return;
    // No wl_surface or no output to put it on: an ordinary window, placed by the compositor, is
    // better than none.
    logLine(lcWindowing,
            QStringLiteral("The Kavelo window could not be placed on this output; the desktop places it."));
    window->destroy();
    window->setFlag(Qt::BypassWindowManagerHint, false);
    window->show();
}

} // namespace kavelo
